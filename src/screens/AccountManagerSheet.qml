import QtQuick
import QtQuick.Controls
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

    onAboutToHide: if (loader.item) loader.item.manager.sheetClosed()
    onClosed: contentWanted = false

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
}
