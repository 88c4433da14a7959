import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// A boxed line of text with an icon: the form's information and error boxes.
Rectangle {
    id: box
    property string iconName
    property color iconColor
    property string text
    property color textColor: Theme.onSurface
    radius: 8
    border.width: 1
    implicitHeight: row.implicitHeight + 24
    Accessible.role: Accessible.StaticText
    Accessible.name: box.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        MaterialIcon {
            Layout.alignment: Qt.AlignTop
            name: box.iconName
            size: 22
            color: box.iconColor
        }
        Label {
            Layout.fillWidth: true
            text: box.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: box.textColor
            Accessible.ignored: true
        }
    }
}
