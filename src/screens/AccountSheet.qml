import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The bottom sheet of the account form. A new form state is made each time
// the sheet opens; when the sheet starts closing, a login still running is
// told that its result no longer counts.
BottomSheet {
    id: sheet
    objectName: "accountSheet"
    property string initialEmail
    property bool formWanted: false

    // A fresh content each time the sheet opens.
    onAboutToShow: formWanted = true

    onAboutToHide: if (loader.item) loader.item.form.sheetClosed()
    onClosed: formWanted = false

    Loader {
        id: loader
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 16
        Layout.bottomMargin: 4
        active: sheet.formWanted
        sourceComponent: AccountForm {
            id: formView
            form: AccountFormState {
                initialEmail: sheet.initialEmail
                onCloseRequested: sheet.close()
            }
            onCloseRequested: sheet.close()
        }
    }
}
