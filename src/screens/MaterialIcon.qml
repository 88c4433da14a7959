import QtQuick
import QtQuick.Controls

// One icon of the bundled Material Icons font, drawn from its ligature name
// ("mail", "delete_outline" …). Icons are decoration: screen readers skip them,
// so the control around an icon carries the accessible name.
Label {
    id: icon

    property string name
    property real size: 24

    text: icon.name
    textFormat: Text.PlainText
    font.family: "Material Icons"
    font.pixelSize: icon.size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: icon.size
    height: icon.size
    Accessible.ignored: true
}
