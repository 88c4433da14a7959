import QtQuick
import QtQuick.Controls
import Tavrimail

// A toolbar icon button whose tooltip is also its accessible name.
ToolButton {
    id: button
    property string iconName
    property string tip
    property color iconColor: Theme.onSurfaceVariant
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 600
    Accessible.name: tip
    contentItem: MaterialIcon {
        name: button.iconName
        size: 24
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.38
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
