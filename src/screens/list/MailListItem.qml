pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// One message row: avatar with the sender's initials beside sender (with the
// attachment mark and the time), subject and preview. Unread rows differ in
// the avatar's colours and the text weights only. Swipe right archives,
// swipe left removes from the app; a long press opens the actions sheet.
SwipeDelegate {
    id: row
    required property int index
    required property string sender
    required property string subject
    required property string preview
    required property string timeText
    required property string initials
    required property string rowKey
    required property string folder
    required property string accessibleName
    required property bool unread
    required property bool hasAttachments
    required property bool selected
    // The row has the keyboard's focus mark (Up/Down in the list).
    property bool current: false
    signal actionsRequested(int row)

    objectName: "messageRow_" + rowKey
    padding: 12
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.selected: selected

    onClicked: Home.openRow(index)
    onPressAndHold: row.actionsRequested(index)

    swipe.left: SwipeActionBackground {
        objectName: "archiveBand"
        width: row.width
        height: row.height
        alignLeft: true
        iconName: "archive"
        label: "Arquivar"
    }
    swipe.right: SwipeActionBackground {
        objectName: "removeBand"
        width: row.width
        height: row.height
        alignLeft: false
        iconName: "delete"
        label: "Remover do app"
    }
    swipe.onCompleted: {
        const archiving = swipe.position > 0
        // Archiving inside "Arquivo" keeps the message in this list: its row
        // comes back instead of leaving.
        const staysInList = archiving && row.folder === "Arquivo"
        const at = row.index
        if (archiving)
            Home.archiveRow(at)
        else
            Home.removeRow(at)
        if (staysInList)
            swipe.close()
    }

    background: Rectangle {
        radius: 8
        color: row.selected ? Theme.primaryContainer : Theme.surfaceContainerLow
        border.width: row.current ? 2 : 0
        border.color: Theme.primary
    }

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: row.unread ? Theme.primary : Theme.surfaceContainerHighest
            Accessible.ignored: true
            Label {
                anchors.centerIn: parent
                text: row.initials
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Bold
                color: row.unread ? Theme.onPrimary : Theme.onSurfaceVariant
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    objectName: "rowSender"
                    Layout.fillWidth: true
                    text: row.sender
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.weight: row.unread ? Font.ExtraBold : Font.DemiBold
                    color: row.selected ? Theme.onPrimaryContainer : Theme.onSurface
                }
                MaterialIcon {
                    objectName: "attachmentMark"
                    visible: row.hasAttachments
                    name: "attach_file"
                    size: 16
                    color: Theme.onSurfaceVariant
                }
                Label {
                    objectName: "rowTime"
                    text: row.timeText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                }
            }
            Label {
                objectName: "rowSubject"
                Layout.fillWidth: true
                text: row.subject
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: row.unread ? Font.Bold : Font.Medium
                color: row.selected ? Theme.onPrimaryContainer : Theme.onSurface
            }
            Label {
                objectName: "rowPreview"
                Layout.fillWidth: true
                text: row.preview
                textFormat: Text.PlainText
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                maximumLineCount: 2
                font.pixelSize: 13
                color: Theme.onSurfaceVariant
            }
        }
    }
}
