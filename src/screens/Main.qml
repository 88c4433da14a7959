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

    Column {
        anchors.centerIn: parent
        spacing: 12

        Label {
            objectName: "welcomeIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "mail"
            font.family: "Material Icons"
            font.pixelSize: 64
            color: Material.primary
        }

        Label {
            objectName: "welcomeText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Bem-vindo ao TAVRIMAIL"
            font.pixelSize: 18
        }
    }
}
