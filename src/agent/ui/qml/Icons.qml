pragma Singleton
import QtQuick

// Glyphs of the icon font by name.
QtObject {
    readonly property string link: "\ue157"
    readonly property string desktop: "\ue30c"
    readonly property string person: "\ue7fd"
    readonly property string timer: "\ue425"
    readonly property string password: "\uf042"
    readonly property string expand: "\uf1ce"
    readonly property string help: "\ue887"
    readonly property string warning: "\ue002"
    readonly property string check: "\ue86c"
    readonly property string info: "\ue88e"
    readonly property string copy: "\ue14d"
    readonly property string trash: "\ue872"
    readonly property string settings: "\ue8b8"
    readonly property string refresh: "\ue5d5"
    readonly property string lan: "\ueb2f"
    readonly property string power: "\ue8ac"
    readonly property string update: "\ue62a"
    readonly property string accessibility: "\ue92c"
    readonly property string screenShare: "\ue0e2"
    readonly property string bedtime: "\uef44"
    readonly property string verified: "\ue8e8"
    readonly property string schedule: "\ue8b5"
    readonly property string event: "\ue878"
    readonly property string history: "\ue889"
    readonly property string close: "\ue5cd"
    readonly property string lock: "\ue897"
    readonly property string inbox: "\ue156"
}
