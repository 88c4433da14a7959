import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// A settings line of the account manager: icon, title, value, trailing icon.
ItemDelegate {
    id: tile
    property string iconName
    property string title
    property string subtitle
    property string trailingIcon
    implicitHeight: Math.max(64, contentItem.implicitHeight + 20)
    Accessible.name: title
    Accessible.description: subtitle
    contentItem: RowLayout {
        spacing: 16
        MaterialIcon { name: tile.iconName; size: 24; color: Theme.onSurfaceVariant }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: Theme.onSurface
                Accessible.ignored: true
            }
            Label {
                objectName: tile.objectName + "Subtitle"
                Layout.fillWidth: true
                text: tile.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.onSurfaceVariant
                Accessible.ignored: true
            }
        }
        MaterialIcon { name: tile.trailingIcon; size: 24; color: Theme.onSurfaceVariant }
    }
}
