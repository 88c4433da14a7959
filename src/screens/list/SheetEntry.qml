import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// One entry of a bottom sheet: icon and label.
ItemDelegate {
    id: entry
    property string iconName
    property string label
    Layout.fillWidth: true
    implicitHeight: 56
    Accessible.name: label
    contentItem: RowLayout {
        spacing: 16
        MaterialIcon {
            name: entry.iconName
            size: 24
            color: Theme.onSurfaceVariant
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: entry.label
            color: Theme.onSurface
            font.pixelSize: 16
            elide: Text.ElideRight
        }
    }
}
