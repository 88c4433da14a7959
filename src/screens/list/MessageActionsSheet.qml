import QtQuick
import Tavrimail

// The long-press actions of a row. Each entry closes the sheet first, then
// acts on the message that was long-pressed.
BottomSheet {
    id: sheet
    objectName: "messageActionsSheet"
    signal moveRequested()
    property var afterClose: null

    function closeThen(action) {
        afterClose = action
        close()
    }
    onClosed: {
        const action = afterClose
        afterClose = null
        if (action) action()
    }

    SheetEntry {
        objectName: "actionArchive"
        iconName: "archive"
        label: "Arquivar"
        onClicked: sheet.closeThen(function() { Home.archiveActionTarget() })
    }
    SheetEntry {
        objectName: "actionMove"
        iconName: "drive_file_move"
        label: "Mover para outra caixa"
        onClicked: sheet.closeThen(function() { sheet.moveRequested() })
    }
    SheetEntry {
        objectName: "actionRemove"
        iconName: "delete"
        label: "Remover apenas deste app"
        onClicked: sheet.closeThen(function() { Home.removeActionTarget() })
    }
}
