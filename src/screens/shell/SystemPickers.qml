import QtQuick
import QtQuick.Dialogs
import Tavrimail

// The system's file and folder pickers behind `Pickers`: several files to
// attach ("Anexar"), one folder for the cache ("Selecionar").
Item {
    id: pickers

    FileDialog {
        id: files
        objectName: "systemFileDialog"
        fileMode: FileDialog.OpenFiles
        onAccepted: Pickers.answerFiles(selectedFiles)
        onRejected: Pickers.cancel()
    }

    FolderDialog {
        id: folder
        objectName: "systemFolderDialog"
        onAccepted: Pickers.answerDirectory(selectedFolder)
        onRejected: Pickers.cancel()
    }

    Connections {
        target: Pickers
        function onFilesRequested(acceptLabel: string) {
            files.acceptLabel = acceptLabel
            files.open()
        }
        function onDirectoryRequested(initialDirectory: url, acceptLabel: string) {
            folder.acceptLabel = acceptLabel
            if (String(initialDirectory) !== "") folder.currentFolder = initialDirectory
            folder.open()
        }
    }
}
