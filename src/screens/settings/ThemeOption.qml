import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// One choice of the theme sheet: a rounded tile with icon, title,
// description and a trailing mark for the selected state.
AbstractButton {
    id: option
    property string iconName
    property string title
    property string description
    property bool selected: false
    Layout.fillWidth: true
    implicitHeight: Math.max(72, implicitContentHeight + topPadding + bottomPadding)
    padding: 16
    checkable: false
    Accessible.role: Accessible.RadioButton
    Accessible.name: title + ". " + description
    Accessible.checkable: true
    Accessible.checked: selected

    background: Rectangle {
        radius: 12
        color: option.selected ? Theme.primaryContainer : Theme.surfaceContainerLow
        border.width: option.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
    contentItem: RowLayout {
        spacing: 16
        MaterialIcon {
            name: option.iconName
            size: 24
            color: option.selected ? Theme.onPrimaryContainer : Theme.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: option.title
                font.pixelSize: 16
                font.weight: Font.ExtraBold
                color: option.selected ? Theme.onPrimaryContainer : Theme.onSurface
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: option.description
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                color: option.selected ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
            }
        }
        MaterialIcon {
            objectName: "themeOptionMark"
            name: option.selected ? "check_circle" : "radio_button_unchecked"
            size: 24
            color: option.selected ? Theme.primary : Theme.outline
        }
    }
}
