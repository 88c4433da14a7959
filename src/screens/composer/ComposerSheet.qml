import QtQuick
import QtQuick.Layouts
import Tavrimail

// The composer's bottom sheet. Each opening makes a fresh ComposerState (a
// reply takes the message it answers from Forms); whatever was not sent is
// gone once the sheet closes.
BottomSheet {
    id: sheet
    objectName: "composerSheet"
    property bool formWanted: false

    // A fresh content each time the sheet opens.
    onAboutToShow: formWanted = true

    onAboutToHide: {
        const content = loader.item as ComposerForm
        if (content) content.composer.sheetClosed()
    }
    onClosed: formWanted = false

    // This Qt's qmllint cannot follow the file's ids into the inline
    // component (no ComponentBehavior before Qt 6.5); the uses are sound.
    // qmllint disable unqualified
    Loader {
        id: loader
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 8
        active: sheet.formWanted
        sourceComponent: ComposerForm {
            composer: ComposerState {
                onCloseRequested: sheet.close()
            }
            onCloseRequested: sheet.close()
        }
    }
    // qmllint enable unqualified
}
