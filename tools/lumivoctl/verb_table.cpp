/*
 * Holds the command-line grammar of lumivoctl as data: the global options, one Verb record per
 * command and the general usage line. Each Verb is aggregate-initialised in field order: words,
 * operand synopsis, minimum and maximum operand count, summary, description, options, examples,
 * handler, whether operands complete as local files, and fixed operand words. Small builders make
 * the options that several verbs share. Both tables are built once, on first request, and are then
 * handed out by const reference.
 */
#include "verb_table.h"

#include "verbs.h"

namespace lumivoctl {
namespace {

// Shared by screenshot, click and move: long name display, short name -d, value N. Screenshot
// reads it with intOption and accepts 1 to 64, defaulting to 1 as the help says.
Option display() { return {QStringLiteral("display"), u'd', QStringLiteral("N"), QStringLiteral("display number, 1 = main display (default 1)")}; }
// Shared by files get and files put. It has no short name, which the null QChar() marks. Those
// handlers accept 4096 to 33554432 bytes, the range this help names.
Option chunk()
{
    return {QStringLiteral("chunk-size"), QChar(), QStringLiteral("BYTES"),
            QStringLiteral("bytes per request (default 1048576; 4096 to 33554432)")};
}
// The empty value name makes --resume a flag. Only the help text differs between the download and
// upload verbs that use it.
Option resume(const QString& help) { return {QStringLiteral("resume"), QChar(), QString(), help}; }

// Operand counts go in as minimum and maximum. Ping takes none, click and move exactly two,
// command one or two. Hotkey has a maximum of -1, so it takes any number of keys from one up.
// Several words may name one verb, as in files get. Two verbs may share one handler that tells
// them apart by their words, as runPower does with words[1] for shutdown and reboot.
std::vector<Verb> buildTable()
{
    // One description serves both click and move, since both take the same X Y point.
    const QString pointerText = QStringLiteral(
        "X and Y are fractions of the display (0.5 0.5 is its middle; 50% also works) or whole pixels of the display "
        "(960 540); both must be of the same kind.");
    // An option whose fifth value is true (the -o FILE of screenshot and files get) marks its
    // value as a local path for completion; files put sets operandIsFile for the same reason on
    // its operand. The last field lists fixed words for completion: start, status and stop for wol
    // probe, and power, on, off and status for pjlink, whose three operands are the host, power
    // and a state. Both pjlink and pjlink scan begin with the same word and differ in their second
    // word and operand counts. The scroll example puts -- before a negative distance, following
    // the usual end-of-options convention.
    return {
        {{"ping"}, {}, 0, 0, QStringLiteral("is the agent there? (no token needed)"),
         QStringLiteral("Asks the agent for its identity: host name, device id, version, pairing state, address."),
         {}, {QStringLiteral("lumivoctl --agent 192.168.0.20 ping")}, runPing, false, {}},
        {{"health"}, {}, 0, 0, QStringLiteral("the agent's health report, summarised (no token needed)"),
         QStringLiteral("Shows the health report: versions, server, internet, network identity, router, update state "
                        "and watched programs. --json prints the whole report as the agent sent it."),
         {}, {QStringLiteral("lumivoctl health"), QStringLiteral("lumivoctl health --json | jq .watchdog")}, runHealth, false, {}},
        {{"pair"}, {}, 0, 0, QStringLiteral("pair the agent with the management server by install code"),
         QStringLiteral("Asks the management server at --server for the device identity that belongs to the install "
                        "code, then pushes it to the agent over the LAN (the agent's /pair route), which saves it and "
                        "restarts. An agent that is already paired accepts a new pairing only with its current token "
                        "(--token-file or LUMIVO_TOKEN)."),
         {{QStringLiteral("install-code"), QChar(), QStringLiteral("CODE"), QStringLiteral("install code issued by the server (required)")},
          {QStringLiteral("server"), QChar(), QStringLiteral("URL"), QStringLiteral("management server base URL (required)")},
          {QStringLiteral("name"), QChar(), QStringLiteral("NAME"), QStringLiteral("device name (default: the agent's host name)")}},
         {QStringLiteral("lumivoctl --agent 192.168.0.20 pair --install-code HALL-7 --server https://cms.example.org")},
         runPair, false, {}},
        {{"screenshot"}, {}, 0, 0, QStringLiteral("save a picture of a display"),
         QStringLiteral("Saves the agent's picture of one display (JPEG) and prints its size and the number of "
                        "displays. The site may have to consent first."),
         {display(),
          {QStringLiteral("scale"), QChar(), QStringLiteral("S"), QStringLiteral("size factor 0.05 to 1 (default 0.7)")},
          {QStringLiteral("output"), u'o', QStringLiteral("FILE"), QStringLiteral("where to save the picture (required)"), true}},
         {QStringLiteral("lumivoctl screenshot -d 2 --scale 0.5 -o hall.jpg")}, runScreenshot, false, {}},
        {{"click"}, QStringLiteral("X Y"), 2, 2, QStringLiteral("click at a point of a display"), pointerText,
         {display(),
          {QStringLiteral("button"), QChar(), QStringLiteral("left|right"), QStringLiteral("mouse button (default left)")},
          {QStringLiteral("double"), QChar(), QString(), QStringLiteral("double-click")}},
         {QStringLiteral("lumivoctl click 0.5 0.5"), QStringLiteral("lumivoctl click -d 2 100 200 --button right")},
         runPointer, false, {}},
        {{"move"}, QStringLiteral("X Y"), 2, 2, QStringLiteral("move the pointer to a point of a display"), pointerText,
         {display()}, {QStringLiteral("lumivoctl move 0.25 0.75")}, runPointer, false, {}},
        {{"scroll"}, QStringLiteral("DY"), 1, 1, QStringLiteral("turn the wheel where the pointer is"),
         QStringLiteral("DY is the vertical distance in pixels; negative scrolls the other way."), {},
         {QStringLiteral("lumivoctl scroll -- -240"), QStringLiteral("lumivoctl scroll 120")}, runScroll, false, {}},
        {{"key"}, QStringLiteral("NAME"), 1, 1, QStringLiteral("press and release one key"),
         QStringLiteral("NAME is a key name such as enter, tab, space, esc, backspace, delete, left, right, up, down, "
                        "home, end, pageup, pagedown, f1 to f12 or a letter."),
         {}, {QStringLiteral("lumivoctl key enter")}, runKey, false, {}},
        {{"type"}, QStringLiteral("TEXT"), 1, 1, QStringLiteral("type a text"),
         QStringLiteral("Types TEXT character by character (at most 4000 characters); - reads the text from stdin."),
         {}, {QStringLiteral("lumivoctl type 'Hello hall 3'")}, runType, false, {}},
        {{"hotkey"}, QStringLiteral("KEY..."), 1, -1, QStringLiteral("press a key combination"),
         QStringLiteral("Presses the modifiers (ctrl, alt, shift, cmd), then the other keys, then releases."), {},
         {QStringLiteral("lumivoctl hotkey ctrl c")}, runHotkey, false, {}},
        {{"clipboard", "get"}, {}, 0, 0, QStringLiteral("print the clipboard text"),
         QStringLiteral("Prints the agent's clipboard text. The agent hands it out only while remote control is "
                        "active (a screen or input command in the last seconds)."),
         {}, {QStringLiteral("lumivoctl clipboard get")}, runClipboardGet, false, {}},
        {{"clipboard", "set"}, QStringLiteral("TEXT"), 1, 1, QStringLiteral("put a text on the clipboard"),
         QStringLiteral("Puts TEXT on the agent's clipboard (- reads it from stdin); --paste also presses the paste "
                        "keys. The site may have to consent first."),
         {{QStringLiteral("paste"), QChar(), QString(), QStringLiteral("paste it after setting it")}},
         {QStringLiteral("lumivoctl clipboard set 'http://intranet/show' --paste")}, runClipboardSet, false, {}},
        {{"files", "ls"}, {}, 0, 0, QStringLiteral("list the agent's transfer folder"),
         QStringLiteral("Lists the files in the agent's transfer folder, newest first."), {},
         {QStringLiteral("lumivoctl files ls")}, runFilesList, false, {}},
        {{"files", "get"}, QStringLiteral("NAME"), 1, 1, QStringLiteral("download a file from the transfer folder"),
         QStringLiteral("Downloads NAME in chunks into FILE (default: NAME in the current folder), through FILE.part "
                        "so that an interrupted download can go on with --resume."),
         {{QStringLiteral("output"), u'o', QStringLiteral("FILE"), QStringLiteral("where to save it"), true}, chunk(),
          resume(QStringLiteral("continue an interrupted download from FILE.part"))},
         {QStringLiteral("lumivoctl files get show.mp4 -o /tmp/show.mp4")}, runFilesGet, false, {}},
        {{"files", "put"}, QStringLiteral("FILE"), 1, 1, QStringLiteral("upload a file into the transfer folder"),
         QStringLiteral("Uploads FILE in chunks. With --resume an interrupted upload continues after the bytes the "
                        "agent already holds (checked against the local file)."),
         {{QStringLiteral("name"), QChar(), QStringLiteral("NAME"), QStringLiteral("name on the agent (default: FILE's name)")},
          chunk(), resume(QStringLiteral("continue an interrupted upload"))},
         {QStringLiteral("lumivoctl files put show.mp4"), QStringLiteral("lumivoctl files put show.mp4 --resume")},
         runFilesPut, true, {}},
        {{"files", "rm"}, QStringLiteral("NAME"), 1, 1, QStringLiteral("delete a file from the transfer folder"),
         QStringLiteral("Deletes NAME from the transfer folder (no error when it is not there)."), {},
         {QStringLiteral("lumivoctl files rm show.mp4")}, runFilesRemove, false, {}},
        {{"watch", "restart"}, QStringLiteral("NAME"), 1, 1, QStringLiteral("restart a watched program"),
         QStringLiteral("Asks the agent's watchdog to restart the watched program NAME."), {},
         {QStringLiteral("lumivoctl watch restart 'Kiosk Player'")}, runWatchRestart, false, {}},
        {{"wol", "relay"}, QStringLiteral("MAC"), 1, 1, QStringLiteral("wake another machine through the agent"),
         QStringLiteral("The agent sends Wake-on-LAN magic packets for MAC on its network; with --verify it also "
                        "waits until the agent on HOST answers."),
         {{QStringLiteral("verify"), QChar(), QStringLiteral("HOST"), QStringLiteral("IPv4 address of the woken machine's agent")},
          {QStringLiteral("broadcast"), QChar(), QStringLiteral("ADDR"), QStringLiteral("broadcast address (default 255.255.255.255)")},
          {QStringLiteral("port"), QChar(), QStringLiteral("N"), QStringLiteral("UDP port (default 9)")}},
         {QStringLiteral("lumivoctl wol relay 00:11:22:33:44:55 --verify 192.168.0.31")}, runWolRelay, false, {}},
        {{"wol", "probe"}, QStringLiteral("start|status|stop"), 1, 1,
         QStringLiteral("listen for magic packets on the agent"),
         QStringLiteral("Lets the agent listen for Wake-on-LAN packets (to test that they arrive), asks what it "
                        "heard, or stops."),
         {{QStringLiteral("seconds"), QChar(), QStringLiteral("N"), QStringLiteral("how long to listen (start)")}},
         {QStringLiteral("lumivoctl wol probe start --seconds 120")}, runWolProbe, false,
         {QStringLiteral("start"), QStringLiteral("status"), QStringLiteral("stop")}},
        {{"pjlink"}, QStringLiteral("HOST power on|off|status"), 3, 3, QStringLiteral("switch a projector"),
         QStringLiteral("The agent sends the PJLink power command to the projector at HOST, or reads its state."),
         {{QStringLiteral("port"), QChar(), QStringLiteral("N"), QStringLiteral("PJLink port (default 4352)")}},
         {QStringLiteral("lumivoctl pjlink 192.168.0.40 power on")}, runPjlinkPower, false,
         {QStringLiteral("power"), QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("status")}},
        {{"pjlink", "scan"}, QStringLiteral("[CIDR]"), 0, 1, QStringLiteral("find projectors on a /24"),
         QStringLiteral("The agent looks for PJLink projectors on CIDR (default: its own network)."), {},
         {QStringLiteral("lumivoctl pjlink scan 192.168.0.0/24")}, runPjlinkScan, false, {}},
        {{"update"}, QStringLiteral("URL"), 1, 1, QStringLiteral("install an agent update package"),
         QStringLiteral("The agent downloads the package at URL, checks it and installs it."),
         {{QStringLiteral("version"), QChar(), QStringLiteral("V"), QStringLiteral("version of the package")}},
         {QStringLiteral("lumivoctl update https://cms.example.org/agent-1.2.6.dmg --version 1.2.6")}, runUpdate, false, {}},
        {{"power", "shutdown"}, {}, 0, 0, QStringLiteral("shut the machine down"),
         QStringLiteral("Stops the watched programs and shuts the machine down. Asks for confirmation unless --yes."),
         {{QStringLiteral("delay"), QChar(), QStringLiteral("S"), QStringLiteral("seconds to wait first (default 0)")},
          {QStringLiteral("yes"), u'y', QString(), QStringLiteral("do not ask")}},
         {QStringLiteral("lumivoctl power shutdown --delay 60 --yes")}, runPower, false, {}},
        {{"power", "reboot"}, {}, 0, 0, QStringLiteral("restart the machine"),
         QStringLiteral("Stops the watched programs and restarts the machine (the agent waits its own 5 s; it takes "
                        "no other delay). Asks for confirmation unless --yes."),
         {{QStringLiteral("yes"), u'y', QString(), QStringLiteral("do not ask")}},
         {QStringLiteral("lumivoctl power reboot")}, runPower, false, {}},
        {{"command"}, QStringLiteral("TYPE [JSON]"), 1, 2, QStringLiteral("send any command"),
         QStringLiteral("Sends a command of TYPE with the JSON object as its payload (default {}) and prints its "
                        "result."),
         {}, {QStringLiteral("lumivoctl command wol_status"), QStringLiteral("lumivoctl command screenshot '{\"display\": 2}' --json")},
         runCommand, false, {}},
    };
}

} // namespace

// Listed once here rather than in each Verb. --token-file is marked for file completion, and
// --json has no value name, which makes it a flag.
const std::vector<Option>& globalOptions()
{
    // A function-local static: built on the first call, initialised thread-safely under C++11 and
    // kept until the program ends, so the returned reference never dangles.
    static const std::vector<Option> options = {
        {QStringLiteral("agent"), u'a', QStringLiteral("HOST[:PORT]"), QStringLiteral("the agent (default 127.0.0.1:8765)")},
        {QStringLiteral("token-file"), QChar(), QStringLiteral("FILE"),
         QStringLiteral("read the device token from the first line of FILE (- for stdin)"), true},
        {QStringLiteral("token"), QChar(), QStringLiteral("TOKEN"),
         QStringLiteral("the device token (visible to other users: prefer --token-file or LUMIVO_TOKEN)")},
        {QStringLiteral("json"), QChar(), QString(), QStringLiteral("print the agent's answer as JSON")},
        {QStringLiteral("timeout"), QChar(), QStringLiteral("S"), QStringLiteral("seconds to wait for an answer (default 90)")},
    };
    return options;
}

// buildTable runs only on the first call. Later calls return the same vector, so pointers into it
// stay valid for the whole run.
const std::vector<Verb>& verbTable()
{
    static const std::vector<Verb> table = buildTable();
    return table;
}

// Returns one fixed string that shows the global options it names and points to --help for the
// list of verbs.
QString usageLine()
{
    return QStringLiteral("usage: lumivoctl [--agent HOST[:PORT]] [--token-file FILE] [--json] VERB [ARGS] "
                          "(lumivoctl --help lists the verbs)");
}

} // namespace lumivoctl
