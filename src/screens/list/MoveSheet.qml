pragma ComponentBehavior: Bound

import QtQuick
import Tavrimail

// The folders a message can move to: the seven, without its own.
BottomSheet {
    id: sheet
    objectName: "moveSheet"
    property string chosen: ""

    onAboutToShow: chosen = ""
    onClosed: {
        if (chosen !== "") Home.moveActionTarget(chosen)
        chosen = ""
    }

    Repeater {
        model: Home.moveTargets
        delegate: SheetEntry {
            id: target
            required property string modelData
            objectName: "moveTo_" + target.modelData
            iconName: Home.folderIcon(target.modelData)
            label: target.modelData
            onClicked: {
                sheet.chosen = target.modelData
                sheet.close()
            }
        }
    }
}
