import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// One folder of the rail: icon, name and a badge with the message count.
ItemDelegate {
    id: entry
    required property string folderName
    required property string iconName
    required property int count
    required property bool selected
    required property string badgeName
    implicitHeight: 48
    highlighted: selected
    Accessible.name: folderName
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: selected

    TextMetrics {
        id: badgeDigits
        font.pixelSize: 12
        font.weight: Font.Bold
        text: String(entry.count)
    }

    background: Rectangle {
        radius: 8
        color: entry.selected ? Theme.primaryContainer
             : entry.hovered ? Theme.surfaceContainerHigh : "transparent"
        border.width: entry.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
    contentItem: RowLayout {
        spacing: 12
        MaterialIcon {
            name: entry.iconName
            size: 22
            color: entry.selected ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: entry.folderName
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: entry.selected ? Font.Bold : Font.Medium
            color: entry.selected ? Theme.onPrimaryContainer : Theme.onSurface
        }
        Rectangle {
            objectName: "folderBadge_" + entry.folderName
            implicitWidth: Math.max(22, badgeDigits.advanceWidth + 12)
            implicitHeight: 20
            radius: 10
            color: entry.selected ? Theme.primary : Theme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: entry.badgeName
            Label {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: String(entry.count)
                font.pixelSize: 12
                font.weight: Font.Bold
                color: entry.selected ? Theme.onPrimary : Theme.onSecondary
                Accessible.ignored: true
            }
        }
    }
}
