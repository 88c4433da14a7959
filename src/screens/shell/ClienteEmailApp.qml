import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tavrimail

// The application window: the theme and the one home screen.
ApplicationWindow {
    id: app
    objectName: "mainWindow"
    visible: true
    title: "TAVRIMAIL"
    minimumWidth: 360
    minimumHeight: 480
    color: Theme.pageBackground

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    MailHomePage {
        anchors.fill: parent
    }
}
