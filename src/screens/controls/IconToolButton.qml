import QtQuick
import QtQuick.Controls
import Tavrimail

// A toolbar icon button whose tooltip is also its accessible name; a
// keyboard shortcut for the same action is told in the tooltip
// ("Responder (Ctrl+R)") and in the accessible description.
ToolButton {
    id: button
    property string iconName
    property string tip
    property string shortcut
    property color iconColor: Theme.onSurfaceVariant
    // No tooltip over a popup opened since the pointer came.
    property int popupsWhenHovered: 0
    onHoveredChanged: popupsWhenHovered = PopupOpenings.count
    ToolTip.visible: hovered && tip !== "" && PopupOpenings.count === popupsWhenHovered
    ToolTip.text: shortcut !== "" ? tip + " (" + shortcut + ")" : tip
    Accessible.description: shortcut !== "" ? "Atalho: " + shortcut : ""
    ToolTip.delay: 600
    Accessible.name: tip
    Accessible.onPressAction: ControlActivation.activate(button)
    contentItem: MaterialIcon {
        name: button.iconName
        size: 24
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.38
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
