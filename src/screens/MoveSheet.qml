import QtQuick
import QtQuick.Controls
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
            required property string modelData
            objectName: "moveTo_" + modelData
            iconName: Home.folderIcon(modelData)
            label: modelData
            onClicked: {
                sheet.chosen = modelData
                sheet.close()
            }
        }
    }
}
