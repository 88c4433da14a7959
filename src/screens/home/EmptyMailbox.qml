import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The empty folder (or no account yet): icon, title, text and one button,
// centred, at most 360 wide, scrolling when the window is too low.
Flickable {
    id: empty
    objectName: "emptyMailbox"
    contentHeight: Math.max(height, column.implicitHeight + 48)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        width: Math.min(360, empty.width - 32)
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(24, (empty.height - implicitHeight) / 2)
        spacing: 16

        RoundedAppIcon {
            Layout.alignment: Qt.AlignHCenter
            size: 72
            cornerRadius: 18
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Home.emptyTitle
            font.pixelSize: 24
            font.weight: Font.ExtraBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Home.emptyText
            color: Theme.onSurfaceVariant
        }
        Button {
            id: action
            objectName: "emptyActionButton"
            Layout.alignment: Qt.AlignHCenter
            readonly property string label: !Home.accountConfigured ? "Adicionar minha conta Tavri"
                                          : Home.syncing ? "Sincronizando..." : "Sincronizar"
            enabled: !Home.accountConfigured || !Home.syncing
            implicitHeight: 44
            leftPadding: 20
            rightPadding: 24
            Accessible.name: label
            onClicked: Home.accountConfigured ? Home.synchronize() : Home.addAccount()
            background: Rectangle {
                radius: 22
                color: action.enabled ? Theme.primary : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
                border.width: action.visualFocus ? 2 : 0
                border.color: Theme.onSurface
            }
            contentItem: RowLayout {
                spacing: 8
                Item {
                    implicitWidth: 18
                    implicitHeight: 18
                    MaterialIcon {
                        anchors.centerIn: parent
                        visible: !(Home.accountConfigured && Home.syncing)
                        name: Home.accountConfigured ? "sync" : "login"
                        size: 18
                        color: Theme.onPrimary
                    }
                    SmallSpinner {
                        anchors.centerIn: parent
                        visible: Home.accountConfigured && Home.syncing
                        size: 18
                        color: Theme.onSurfaceVariant
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    text: action.label
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: action.enabled ? Theme.onPrimary : Theme.onSurfaceVariant
                }
            }
        }
    }
}
