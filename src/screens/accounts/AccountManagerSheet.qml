import QtQuick
import QtQuick.Layouts
import Tavrimail

// The account manager's bottom sheet; its content is built anew, from the
// controller's values of that moment, each time it opens.
BottomSheet {
    id: sheet
    objectName: "accountManagerSheet"
    property bool contentWanted: false

    // A fresh content each time the sheet opens.
    onAboutToShow: contentWanted = true

    onAboutToHide: {
        const content = loader.item as AccountManagerContent
        if (content) content.manager.sheetClosed()
    }
    onClosed: contentWanted = false

    // This Qt's qmllint cannot follow the file's ids into the inline
    // component (no ComponentBehavior before Qt 6.5); the uses are sound.
    // qmllint disable unqualified
    Loader {
        id: loader
        Layout.fillWidth: true
        Layout.topMargin: 4
        active: sheet.contentWanted
        sourceComponent: AccountManagerContent {
            manager: AccountManagerState {
                onCloseRequested: sheet.close()
            }
            onCloseRequested: sheet.close()
        }
    }
    // qmllint enable unqualified
}
