import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1100
    height: 720
    visible: true
    title: "TAVRIMAIL"

    Material.theme: Material.Light
    Material.primary: "#1F4E8C"
    Material.accent: "#1F4E8C"

    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: "TAVRIMAIL"
            font.pixelSize: 20
            font.bold: true
            color: "white"
        }
    }

    Label {
        anchors.centerIn: parent
        text: "Bem-vindo ao TAVRIMAIL"
        font.pixelSize: 18
    }
}
