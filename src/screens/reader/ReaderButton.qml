import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// A flat text button with a leading icon, or a 16 × 16 progress indicator in
// its place while `busy`.
Button {
    id: button
    property string iconName
    property bool busy: false
    property color tint: Theme.primary
    flat: true
    leftPadding: 12
    rightPadding: 12
    Accessible.name: text
    contentItem: RowLayout {
        spacing: 6
        SmallSpinner {
            visible: button.busy
            size: 16
            color: button.tint
        }
        MaterialIcon {
            visible: !button.busy
            name: button.iconName
            size: 18
            color: button.enabled ? button.tint : Theme.outline
        }
        Label {
            textFormat: Text.PlainText
            text: button.text
            font.pixelSize: 14
            font.weight: Font.Medium
            color: button.enabled ? button.tint : Theme.outline
        }
    }
}
