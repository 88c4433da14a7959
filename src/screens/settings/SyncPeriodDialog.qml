import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// "Baixar mensagens de qual período?": one line per period with a radio
// mark. A line closes the dialog with its period (the current one too);
// dismissing it chooses nothing.
Dialog {
    id: dialog
    objectName: "syncPeriodDialog"
    property var labels: []
    property int currentIndex: -1
    property int chosen: -1
    signal periodChosen(int index)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(360, (parent ? parent.width : 360) - 48)
    topPadding: 24
    bottomPadding: 12
    leftPadding: 0
    rightPadding: 0

    onAboutToShow: chosen = -1
    onOpened: Bridge.routeOpened(dialog)
    onClosed: {
        Bridge.routeClosed(dialog)
        if (chosen >= 0) dialog.periodChosen(chosen)
    }

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 8
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 8
            text: "Baixar mensagens de qual período?"
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 20
            color: Theme.onSurface
        }
        Repeater {
            model: dialog.labels
            // This Qt's qmllint cannot follow the file's ids into a delegate
            // (no ComponentBehavior before Qt 6.5); the uses below are sound.
            // qmllint disable unqualified
            ItemDelegate {
                id: option
                required property int index
                required property string modelData
                objectName: "syncPeriodOption" + index
                Layout.fillWidth: true
                leftPadding: 24
                rightPadding: 24
                Accessible.role: Accessible.RadioButton
                Accessible.name: option.modelData
                Accessible.checkable: true
                Accessible.checked: option.index === dialog.currentIndex
                onClicked: {
                    dialog.chosen = option.index
                    dialog.close()
                }
                contentItem: RowLayout {
                    spacing: 16
                    MaterialIcon {
                        name: option.index === dialog.currentIndex ? "radio_button_checked" : "radio_button_unchecked"
                        size: 24
                        color: option.index === dialog.currentIndex ? Theme.primary : Theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: option.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: Theme.onSurface
                        Accessible.ignored: true
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
