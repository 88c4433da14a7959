import QtQuick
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

    onAboutToHide: {
        const content = loader.item as AccountForm
        if (content) content.form.sheetClosed()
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
    // qmllint enable unqualified
}
