import QtQuick
import QtQuick.Controls

// One glyph of the bundled Material Icons font, hidden from assistive
// technologies (the control around it carries the name).
Label {
    property string name
    property real size: 24
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    textFormat: Text.PlainText
    Accessible.ignored: true
}
