<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Cli</name>
    <message>
        <location filename="../cli/output.cpp" line="+59"/>
        <source>fixed color</source>
        <translation>feste Farbe</translation>
    </message>
    <message>
        <location filename="../cli/cli.cpp" line="+47"/>
        <source>port</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Use every port of an FTDI adapter, the ports the window prefers.</source>
        <translation>Jede Schnittstelle eines FTDI-Adapters verwenden, wie sie das Fenster vorzieht.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Baud rate: 250000 or 500000 (default).</source>
        <translation>Baudrate: 250000 oder 500000 (Vorgabe).</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+3"/>
        <source>rate</source>
        <translation>Rate</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Print every frame and reply on standard error.</source>
        <translation>Jeden Rahmen und jede Antwort auf der Standardfehlerausgabe ausgeben.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>ports, get, set, save or run.</source>
        <translation>ports, get, set, save oder run.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Commands:</source>
        <translation>Befehle:</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>cannot write standard output: %1</source>
        <translation>Standardausgabe nicht schreibbar: %1</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>no command given; see orva-cli --help</source>
        <translation>kein Befehl angegeben; siehe orva-cli --help</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>unknown command &quot;%1&quot;</source>
        <translation>unbekannter Befehl &quot;%1&quot;</translation>
    </message>
    <message>
        <location line="-54"/>
        <source>%1 takes no arguments</source>
        <translation>%1 nimmt keine Argumente</translation>
    </message>
    <message>
        <location filename="../cli/backup.cpp" line="+87"/>
        <source>not an object</source>
        <translation>kein Objekt</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>%1 holds no configuration</source>
        <translation>%1 enthält keine Konfiguration</translation>
    </message>
    <message>
        <location line="-62"/>
        <source>port must be a string</source>
        <translation>port muss eine Zeichenkette sein</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>no field to set</source>
        <translation>kein Feld zum Setzen</translation>
    </message>
    <message>
        <location line="+81"/>
        <source>cannot read %1: %2</source>
        <translation>%1 lässt sich nicht lesen: %2</translation>
    </message>
    <message>
        <location filename="../cli/cli.cpp" line="-90"/>
        <source>list the serial ports</source>
        <translation>serielle Schnittstellen auflisten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>print the configuration</source>
        <translation>die Konfiguration ausgeben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>field=value...</source>
        <translation>Feld=Wert...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>change fields: program, color, colorOrder, brightness, speed,
leds; with --json FILE, restore what get --json printed
(- reads standard input)</source>
        <translation>Felder ändern: program, color, colorOrder, brightness, speed,
leds; mit --json DATEI wiederherstellen, was get --json ausgab
(- liest die Standardeingabe)</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>get: print JSON, one object per controller and line; set: read such objects from a file.</source>
        <translation>get: JSON ausgeben, ein Objekt je Controller und Zeile; set: solche Objekte aus einer Datei lesen.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Reads and changes the configuration of ORVA LED controllers.</source>
        <translation>Liest und ändert die Konfiguration von ORVA-LED-Controllern.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>With several ports, the highest status of any of them; 4 stands
whatever the controllers answered.</source>
        <translation>Bei mehreren Schnittstellen der höchste Status unter ihnen; 4 gilt,
was auch immer die Controller antworteten.</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>--json goes with get and set only</source>
        <translation>--json gibt es nur zu get und set</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>--baud and --rate are the same option; give one</source>
        <translation>--baud und --rate sind dieselbe Option; nur eine angeben</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>--%1 must be 250000 or 500000</source>
        <translation>--%1 muss 250000 oder 500000 sein</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>no port matches %1</source>
        <translation>keine Schnittstelle passt zu %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>--all-ports: no FTDI adapter found</source>
        <translation>--all-ports: kein FTDI-Adapter gefunden</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1 needs --port or --all-ports</source>
        <translation>%1 braucht --port oder --all-ports</translation>
    </message>
    <message>
        <location line="+116"/>
        <source>all %1 controllers succeeded</source>
        <translation>alle %1 Controller erfolgreich</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 of %2 controllers failed: %3</source>
        <translation>%1 von %2 Controllern fehlgeschlagen: %3</translation>
    </message>
    <message>
        <location filename="../cli/backup.cpp" line="+10"/>
        <source>standard input</source>
        <translation>Standardeingabe</translation>
    </message>
    <message>
        <location filename="../cli/cli.cpp" line="+104"/>
        <source>no port; name it with --port</source>
        <translation>keine Schnittstelle; mit --port angeben</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>%1 holds more than one configuration for %2</source>
        <translation>%1 enthält mehr als eine Konfiguration für %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1 holds no configuration for %2</source>
        <translation>%1 enthält keine Konfiguration für %2</translation>
    </message>
    <message>
        <location line="-427"/>
        <source>store the configuration in the controller</source>
        <translation>die Konfiguration im Controller speichern</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>run the stored configuration</source>
        <translation>die gespeicherte Konfiguration ausführen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Serial port to use, by name or path, or a quoted shell pattern that takes every port matching now; once for each controller.</source>
        <translation>Zu verwendende serielle Schnittstelle, als Name oder Pfad oder als quotiertes Shell-Muster, das jede jetzt passende Schnittstelle nimmt; einmal je Controller.</translation>
    </message>
    <message>
        <location line="+189"/>
        <source>%1 is the same port as %2; using it once</source>
        <translation>%1 ist dieselbe Schnittstelle wie %2; sie wird einmal verwendet</translation>
    </message>
    <message>
        <location line="+128"/>
        <source>No serial port detected!

Please check connection and try again...</source>
        <translation>Keine serielle Schnittstelle gefunden!

Bitte Verbindung prüfen und erneut versuchen...</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>set --json takes one file, or - for standard input</source>
        <translation>set --json nimmt eine Datei, oder - für die Standardeingabe</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>set needs at least one field=value</source>
        <translation>set braucht mindestens ein Feld=Wert</translation>
    </message>
    <message>
        <location filename="../cli/output.cpp" line="-38"/>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>standalone program</source>
        <translation>eigenständiges Programm</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>led color order</source>
        <translation>LED-Farbreihenfolge</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>effect speed</source>
        <translation>Effektgeschwindigkeit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>leds per channel</source>
        <translation>LEDs pro Kanal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>reply status</source>
        <translation>Antwortstatus</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>* FTDI adapter (ORVA-Setup preselects such a port)</source>
        <translation>* FTDI-Adapter (ORVA-Setup wählt eine solche Schnittstelle vor)</translation>
    </message>
</context>
<context>
    <name>Controller</name>
    <message>
        <location filename="../controller/controller.cpp" line="+56"/>
        <source>Could not connect to ORVA @ %1: %2!</source>
        <translation>Verbindung zu ORVA @ %1 fehlgeschlagen: %2!</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>ORVA-Command &quot;%1&quot; failed!</source>
        <translation>ORVA-Befehl &quot;%1&quot; fehlgeschlagen!</translation>
    </message>
    <message numerus="yes">
        <location line="+35"/>
        <source>%1 ... (%n bytes)</source>
        <translation>
            <numerusform>%1 ... (%n Byte)</numerusform>
            <numerusform>%1 ... (%n Bytes)</numerusform>
        </translation>
    </message>
    <message>
        <location line="+10"/>
        <source>the reply to %1 was %2 instead of 00</source>
        <translation>die Antwort auf %1 war %2 statt 00</translation>
    </message>
</context>
<context>
    <name>ExitStatus</name>
    <message>
        <location filename="../host/exitstatus.cpp" line="+14"/>
        <source>success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>a controller did not answer properly</source>
        <translation>ein Controller hat nicht richtig geantwortet</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>usage or value error</source>
        <translation>Fehler in Aufruf oder Wert</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>a port could not be opened or set up</source>
        <translation>eine Schnittstelle ließ sich nicht öffnen oder einrichten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>standard output could not be written</source>
        <translation>die Standardausgabe ließ sich nicht schreiben</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>another client took the broker session</source>
        <translation>ein anderer Client hat die Sitzung beim Broker übernommen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>the broker refused the connection</source>
        <translation>der Broker hat die Verbindung abgelehnt</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>the program could not start</source>
        <translation>das Programm konnte nicht starten</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Exit status:</source>
        <translation>Rückgabewert:</translation>
    </message>
</context>
<context>
    <name>OrvaMqtt</name>
    <message>
        <location filename="../mqtt/commands.cpp" line="+43"/>
        <source>&quot;color&quot; must be an object {&quot;r&quot;,&quot;g&quot;,&quot;b&quot;} of 0 to 255</source>
        <translation>&quot;color&quot; muss ein Objekt {&quot;r&quot;,&quot;g&quot;,&quot;b&quot;} mit Werten von 0 bis 255 sein</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>&quot;effect&quot; must be the name of a program</source>
        <translation>&quot;effect&quot; muss der Name eines Programms sein</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>&quot;command&quot; must be &quot;save&quot;, &quot;run&quot; or &quot;read&quot;, or alone &quot;identify&quot; or &quot;forget&quot;</source>
        <translation>&quot;command&quot; muss &quot;save&quot;, &quot;run&quot; oder &quot;read&quot; sein, oder allein &quot;identify&quot; oder &quot;forget&quot;</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>&quot;state&quot; must be &quot;ON&quot; or &quot;OFF&quot;</source>
        <translation>&quot;state&quot; muss &quot;ON&quot; oder &quot;OFF&quot; sein</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>&quot;transition&quot; must be a number of seconds from 0 to %1</source>
        <translation>&quot;transition&quot; muss eine Zahl von Sekunden von 0 bis %1 sein</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>&quot;flash&quot; must be &quot;short&quot;, &quot;long&quot; or a number of seconds up to %1</source>
        <translation>&quot;flash&quot; muss &quot;short&quot;, &quot;long&quot; oder eine Zahl von Sekunden bis %1 sein</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>&quot;brightness&quot; must be a whole number from 0 to 255</source>
        <translation>&quot;brightness&quot; muss eine ganze Zahl von 0 bis 255 sein</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>&quot;config&quot; must be an object</source>
        <translation>&quot;config&quot; muss ein Objekt sein</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>unknown key %1; the keys are: state, brightness, color, effect, transition, flash, config, command</source>
        <translation>unbekannter Schlüssel %1; die Schlüssel sind: state, brightness, color, effect, transition, flash, config, command</translation>
    </message>
    <message>
        <location line="+11"/>
        <location filename="../mqtt/mqttclient.cpp" line="+512"/>
        <source>payload of %1 bytes is over the limit of %2</source>
        <translation>die Nutzdaten von %1 Bytes überschreiten die Grenze von %2</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>payload is not valid UTF-8</source>
        <translation>die Nutzdaten sind kein gültiges UTF-8</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>payload is not JSON: %1</source>
        <translation>die Nutzdaten sind kein JSON: %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>payload is not a JSON object</source>
        <translation>die Nutzdaten sind kein JSON-Objekt</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>payload is an empty command</source>
        <translation>die Nutzdaten sind ein leerer Befehl</translation>
    </message>
    <message>
        <location filename="../mqtt/main.cpp" line="+39"/>
        <source>socketpair failed</source>
        <translation>socketpair fehlgeschlagen</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>another bridge on this host (PID %1) uses the client id %2 on %3:%4; exiting rather than taking its session (give each bridge its own --client-id or --topic-prefix)</source>
        <translation>eine andere Bridge auf diesem Rechner (PID %1) verwendet die Client-ID %2 auf %3:%4; Ende, statt ihr die Sitzung zu nehmen (jeder Bridge ihre eigene --client-id oder --topic-prefix geben)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>cannot claim the client id on this host: %1</source>
        <translation>die Client-ID kann auf diesem Rechner nicht belegt werden: %1</translation>
    </message>
    <message>
        <location filename="../mqtt/forgetbridge.cpp" line="+42"/>
        <source>the bridge %1 is online; stop it first</source>
        <translation>die Bridge %1 ist online; zuerst beenden</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1 holds no record of a bridge; nothing to forget</source>
        <translation>%1 enthält keinen Eintrag einer Bridge; nichts zu vergessen</translation>
    </message>
    <message>
        <location line="+41"/>
        <location filename="../mqtt/main.cpp" line="+7"/>
        <source>the broker refused the connection: %1</source>
        <translation>der Broker hat die Verbindung abgelehnt: %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>nothing forgotten: no answer from the broker %1:%2 in %3 s</source>
        <translation>nichts vergessen: keine Antwort vom Broker %1:%2 in %3 s</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>%1: served by the bridge %2 now; left to it</source>
        <translation>%1: jetzt von der Bridge %2 bedient; ihr überlassen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>emptying %1</source>
        <translation>leere %1</translation>
    </message>
    <message>
        <location filename="../mqtt/main.cpp" line="+5"/>
        <source>another client connected with the client id %1 and took the session; exiting rather than taking it back (give each bridge its own --client-id)</source>
        <translation>ein anderer Client hat sich mit der Client-ID %1 verbunden und die Sitzung übernommen; Ende, statt sie zurückzuholen (jeder Bridge ihre eigene --client-id geben)</translation>
    </message>
    <message>
        <location filename="../mqtt/options.cpp" line="+75"/>
        <source>cannot read the password file %1: %2</source>
        <translation>die Passwortdatei %1 lässt sich nicht lesen: %2</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>warning: the password file %1 is readable by others</source>
        <translation>Warnung: die Passwortdatei %1 ist für andere lesbar</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>%1: the ID before = is empty</source>
        <translation>%1: die ID vor = ist leer</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>%1 and %2 give IDs that Home Assistant cannot tell apart (%3)</source>
        <translation>%1 und %2 ergeben IDs, die Home Assistant nicht unterscheiden kann (%3)</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>--%1 must be a number of milliseconds from 1 to %2</source>
        <translation>--%1 muss eine Zahl von Millisekunden von 1 bis %2 sein</translation>
    </message>
    <message>
        <location line="+144"/>
        <source>Makes ORVA LED controllers lights on an MQTT broker, with Home Assistant&apos;s discovery. It runs until SIGTERM or SIGINT, which end it with status 0.</source>
        <translation>Macht ORVA-LED-Controller zu Lichtern an einem MQTT-Broker, mit der Discovery von Home Assistant. Läuft bis SIGTERM oder SIGINT, die es mit Rückgabewert 0 beenden.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Displays help on commandline options.</source>
        <translation>Hilfe zu den Befehlszeilenoptionen anzeigen.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Displays version information.</source>
        <translation>Versionsinformationen anzeigen.</translation>
    </message>
    <message>
        <location line="-141"/>
        <source>mqtt://HOST[:PORT] (default mqtt://localhost:1883) or mqtts://HOST[:PORT] (TLS, port 8883).</source>
        <translation>mqtt://HOST[:PORT] (Vorgabe mqtt://localhost:1883) oder mqtts://HOST[:PORT] (TLS, Port 8883).</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>url</source>
        <translation>URL</translation>
    </message>
    <message>
        <location line="+146"/>
        <source>port</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Baud rate: 250000 or 500000 (default).</source>
        <translation>Baudrate: 250000 oder 500000 (Vorgabe).</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+2"/>
        <source>rate</source>
        <translation>Rate</translation>
    </message>
    <message>
        <location line="-153"/>
        <source>User name for the broker.</source>
        <translation>Benutzername für den Broker.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>name</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>File whose first line is the broker password.</source>
        <translation>Datei, deren erste Zeile das Passwort für den Broker ist.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+3"/>
        <location line="+3"/>
        <location line="+3"/>
        <source>file</source>
        <translation>Datei</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>CA certificates for mqtts:// (default: the system&apos;s).</source>
        <translation>CA-Zertifikate für mqtts:// (Vorgabe: die des Systems).</translation>
    </message>
    <message>
        <location line="+66"/>
        <source>MQTT client id (default %1, from the machine id and the topic prefix).</source>
        <translation>MQTT-Client-ID (Vorgabe %1, aus der Machine-ID und dem Topic-Präfix).</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+87"/>
        <source>id</source>
        <translation>ID</translation>
    </message>
    <message>
        <location line="-152"/>
        <source>Client certificate for mqtts://, with --key-file.</source>
        <translation>Client-Zertifikat für mqtts://, mit --key-file.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Private key of the client certificate.</source>
        <translation>Privater Schlüssel des Client-Zertifikats.</translation>
    </message>
    <message>
        <location line="+65"/>
        <source>First topic levels (default orva).</source>
        <translation>Erste Topic-Ebenen (Vorgabe orva).</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+4"/>
        <source>prefix</source>
        <translation>Präfix</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Home Assistant&apos;s discovery prefix (default homeassistant).</source>
        <translation>Discovery-Präfix von Home Assistant (Vorgabe homeassistant).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Publish no discovery messages.</source>
        <translation>Keine Discovery-Nachrichten veröffentlichen.</translation>
    </message>
    <message>
        <location line="+73"/>
        <source>Empty what the bridge with client id &lt;id&gt; left under the topic prefix (its record, its device and the controllers no other bridge serves now), then exit.</source>
        <translation>Leert, was die Bridge mit der Client-ID &lt;id&gt; unter dem Topic-Präfix hinterlassen hat (ihren Eintrag, ihr Gerät und die Controller, die keine andere Bridge jetzt bedient), und endet.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Print every frame and reply on standard error.</source>
        <translation>Jeden Rahmen und jede Antwort auf der Standardfehlerausgabe ausgeben.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument &quot;%1&quot;</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>--broker must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT]</source>
        <translation>--broker muss mqtt://HOST[:PORT] oder mqtts://HOST[:PORT] sein</translation>
    </message>
    <message>
        <location line="-167"/>
        <source>--password-file needs --username</source>
        <translation>--password-file braucht --username</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>--ca-file goes with mqtts:// only</source>
        <translation>--ca-file gibt es nur zu mqtts://</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>cannot read the CA file %1</source>
        <translation>die CA-Datei %1 lässt sich nicht lesen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>--cert-file and --key-file go together</source>
        <translation>--cert-file und --key-file gehören zusammen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>--cert-file and --key-file go with mqtts:// only</source>
        <translation>--cert-file und --key-file gehen nur mit mqtts://</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>cannot read --%1 %2</source>
        <translation>--%1 %2 kann nicht gelesen werden</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>--client-id must be one topic level without + or #</source>
        <translation>--client-id muss eine Topic-Ebene ohne + oder # sein</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>topic prefixes must be topic levels without + or #</source>
        <translation>Topic-Präfixe müssen Topic-Ebenen ohne + oder # sein</translation>
    </message>
    <message>
        <location line="-162"/>
        <source>%1 and %2 give the same topic %3</source>
        <translation>%1 und %2 ergeben dasselbe Topic %3</translation>
    </message>
    <message>
        <location line="-27"/>
        <location line="+13"/>
        <source>%1 is not a port</source>
        <translation>%1 ist keine Schnittstelle</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>--port ID=PATH names one port, not the pattern %1</source>
        <translation>--port ID=PFAD benennt eine Schnittstelle, nicht das Muster %1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%1 gives the topic %2, which is reserved</source>
        <translation>%1 ergibt das Topic %2, das reserviert ist</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1: the ID must be one topic level without + or #</source>
        <translation>%1: die ID muss eine Topic-Ebene ohne + oder # sein</translation>
    </message>
    <message>
        <location line="+210"/>
        <source>Serial port of a controller, by name or path, or ID=PATH to name the controller; a quoted shell pattern takes every port that matches. Ports are followed as they come and go. Once per port.</source>
        <translation>Serielle Schnittstelle eines Controllers, als Name oder Pfad, oder ID=PFAD, um den Controller zu benennen; ein gequotetes Shell-Muster nimmt jede passende Schnittstelle. Schnittstellen werden verfolgt, wie sie kommen und gehen. Einmal je Schnittstelle.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Use every port of an FTDI adapter, as adapters come and go.</source>
        <translation>Jede Schnittstelle eines FTDI-Adapters verwenden, wie Adapter kommen und gehen.</translation>
    </message>
    <message>
        <location line="-90"/>
        <source>--rate and --baud are the same option; give one</source>
        <translation>--rate und --baud sind dieselbe Option; nur eine angeben</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>--%1 must be 250000 or 500000</source>
        <translation>--%1 muss 250000 oder 500000 sein</translation>
    </message>
    <message>
        <location line="+141"/>
        <source>--forget-bridge must be one topic level without + or #</source>
        <translation>--forget-bridge muss eine Topic-Ebene ohne + oder # sein</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>--forget-bridge serves no controller; give no --port or --all-ports</source>
        <translation>--forget-bridge bedient keinen Controller; kein --port oder --all-ports angeben</translation>
    </message>
    <message>
        <location line="-87"/>
        <source>no controller: give --port or --all-ports</source>
        <translation>kein Controller: --port oder --all-ports angeben</translation>
    </message>
    <message>
        <location filename="../mqtt/discovery.cpp" line="+286"/>
        <source>the configurations are not a list</source>
        <translation>die Konfigurationen sind keine Liste</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>%1 is not a topic</source>
        <translation>%1 ist kein Topic</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 is not a discovery topic of %2</source>
        <translation>%1 ist kein Discovery-Topic von %2</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>more than %1 configurations</source>
        <translation>mehr als %1 Konfigurationen</translation>
    </message>
</context>
<context>
    <name>OrvaMqtt::Bridge</name>
    <message>
        <location filename="../mqtt/portmatch.cpp" line="+42"/>
        <source>%1 gives the ID %2, which Home Assistant cannot tell from %3 (%4); not served</source>
        <translation>%1 ergibt die ID %2, die Home Assistant nicht von %3 unterscheiden kann (%4); nicht bedient</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>%1 gives the topic %2, which is taken</source>
        <translation>%1 ergibt das Topic %2, das schon vergeben ist</translation>
    </message>
    <message>
        <location filename="../mqtt/bridge.cpp" line="+239"/>
        <source>%1: forgotten</source>
        <translation>%1: vergessen</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>removing the discovery configuration %1</source>
        <translation>die Discovery-Konfiguration %1 wird entfernt</translation>
    </message>
    <message>
        <location line="+155"/>
        <source>%1: %2; left alone</source>
        <translation>%1: %2; unberührt gelassen</translation>
    </message>
    <message>
        <location filename="../mqtt/sweepplan.cpp" line="+38"/>
        <source>not a JSON object</source>
        <translation>kein JSON-Objekt</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>%1 is not a controller ID</source>
        <translation>%1 ist keine Controller-ID</translation>
    </message>
    <message numerus="yes">
        <location filename="../mqtt/bridge.cpp" line="+18"/>
        <source>%1: ignoring %n entry(s) this bridge cannot have recorded: %2</source>
        <translation>
            <numerusform>%1: %n Eintrag wird übergangen, den diese Bridge nicht geschrieben haben kann: %2</numerusform>
            <numerusform>%1: %n Einträge werden übergangen, die diese Bridge nicht geschrieben haben kann: %2</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../mqtt/sweepplan.cpp" line="-42"/>
        <source>written by a bridge on another host (%1)</source>
        <translation>von einer Bridge auf einem anderen Rechner geschrieben (%1)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>it names %1, which this bridge was not given</source>
        <translation>er nennt %1, das dieser Bridge nicht angegeben wurde</translation>
    </message>
    <message>
        <location filename="../mqtt/bridge.cpp" line="+88"/>
        <source>%1: a retained command is not carried out; clear it with mosquitto_pub -r -n -t %1</source>
        <translation>%1: ein gespeicherter (retained) Befehl wird nicht ausgeführt; löschen mit mosquitto_pub -r -n -t %1</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>%1: forget goes to one controller&apos;s set topic</source>
        <translation>%1: forget gehört an das Set-Topic eines einzelnen Controllers</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1: online on this bridge; not forgotten</source>
        <translation>%1: auf dieser Bridge online; nicht vergessen</translation>
    </message>
    <message numerus="yes">
        <location line="+26"/>
        <source>%1: %n more invalid command(s) in the last second</source>
        <translation>
            <numerusform>%1: %n weiterer ungültiger Befehl in der letzten Sekunde</numerusform>
            <numerusform>%1: %n weitere ungültige Befehle in der letzten Sekunde</numerusform>
        </translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%1: offline; command not sent</source>
        <translation>%1: offline; Befehl nicht gesendet</translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>%1: offline; %n more command(s) not sent in the last second</source>
        <translation>
            <numerusform>%1: offline; %n weiterer Befehl in der letzten Sekunde nicht gesendet</numerusform>
            <numerusform>%1: offline; %n weitere Befehle in der letzten Sekunde nicht gesendet</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>OrvaMqtt::BridgedController</name>
    <message>
        <location filename="../mqtt/bridgedcontroller.cpp" line="+128"/>
        <source>%1: too many commands waiting; command not sent</source>
        <translation>%1: zu viele wartende Befehle; Befehl nicht gesendet</translation>
    </message>
    <message>
        <location line="+240"/>
        <source>%1: came back with another record; the save held back for it is not made</source>
        <translation>%1: mit einem anderen Datensatz zurück; die dafür zurückgehaltene Speicherung unterbleibt</translation>
    </message>
    <message numerus="yes">
        <location line="+39"/>
        <source>%1: %n waiting command(s) not sent</source>
        <translation>
            <numerusform>%1: %n wartender Befehl nicht gesendet</numerusform>
            <numerusform>%1: %n wartende Befehle nicht gesendet</numerusform>
        </translation>
    </message>
    <message>
        <location line="+55"/>
        <source>%1 (%2): online</source>
        <translation>%1 (%2): online</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>%1 (%2): offline</source>
        <translation>%1 (%2): offline</translation>
    </message>
</context>
<context>
    <name>OrvaMqtt::MqttClient</name>
    <message>
        <location filename="../mqtt/mqttclient.cpp" line="-355"/>
        <source>cannot make an MQTT client: %1</source>
        <translation>der MQTT-Client lässt sich nicht anlegen: %1</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>cannot set up the MQTT client: %1</source>
        <translation>der MQTT-Client lässt sich nicht einrichten: %1</translation>
    </message>
    <message>
        <location line="+128"/>
        <source>lost the broker %1: %2; reconnecting</source>
        <translation>Verbindung zum Broker %1 verloren: %2; neuer Verbindungsversuch</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>cannot reach the broker %1: %2; retrying</source>
        <translation>der Broker %1 ist nicht erreichbar: %2; neuer Versuch folgt</translation>
    </message>
    <message>
        <location line="+98"/>
        <source>the broker %1 allows QoS 0 only; publishing and subscribing at QoS 0</source>
        <translation>der Broker %1 erlaubt nur QoS 0; Veröffentlichen und Abonnieren mit QoS 0</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>connected to the broker %1</source>
        <translation>mit dem Broker %1 verbunden</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>cannot read %1</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <location line="+155"/>
        <source>cannot publish on %1</source>
        <translation>auf %1 kann nicht veröffentlicht werden</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>cannot subscribe to %1</source>
        <translation>%1 kann nicht abonniert werden</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>cannot unsubscribe from %1</source>
        <translation>das Abonnement von %1 kann nicht beendet werden</translation>
    </message>
</context>
<context>
    <name>OrvaMqtt::ServiceNotifier</name>
    <message>
        <location filename="../mqtt/servicenotifier.cpp" line="+38"/>
        <source>controllers online: %1 of %2</source>
        <translation>Controller online: %1 von %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1; broker connected</source>
        <translation>%1; mit dem Broker verbunden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1; waiting for the broker %2</source>
        <translation>%1; warte auf den Broker %2</translation>
    </message>
</context>
<context>
    <name>TerminalText</name>
    <message numerus="yes">
        <location filename="../host/terminaltext.cpp" line="+64"/>
        <source>... (%n characters)</source>
        <translation>
            <numerusform>... (%n Zeichen)</numerusform>
            <numerusform>... (%n Zeichen)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Vocabulary</name>
    <message>
        <location filename="../controller/assignments.cpp" line="+113"/>
        <source>color must be #RRGGBB or RRGGBB</source>
        <translation>color muss #RRGGBB oder RRGGBB sein</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 must be one of: %2</source>
        <translation>%1 muss einer dieser Namen sein: %2</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 must be %2 to %3 or one of: %4</source>
        <translation>%1 muss %2 bis %3 oder einer dieser Namen sein: %4</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 must be %2 to %3</source>
        <translation>%1 muss %2 bis %3 sein</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>unknown field &quot;%1&quot;; the fields are: %2</source>
        <translation>unbekanntes Feld &quot;%1&quot;; die Felder sind: %2</translation>
    </message>
    <message>
        <location line="+23"/>
        <location filename="../cli/backup.cpp" line="-97"/>
        <location filename="../mqtt/commands.cpp" line="-10"/>
        <source>%1 is given more than once</source>
        <translation>%1 ist mehrfach angegeben</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1 &quot;%2&quot; does not match %3 %4</source>
        <translation>%1 &quot;%2&quot; passt nicht zu %3 %4</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>&quot;%1&quot; is not of the form field=value</source>
        <translation>&quot;%1&quot; hat nicht die Form Feld=Wert</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>color must be a string &quot;#RRGGBB&quot;, not a number</source>
        <translation>color muss eine Zeichenkette &quot;#RRGGBB&quot; sein, keine Zahl</translation>
    </message>
</context>
<context>
    <name>orva</name>
    <message>
        <location filename="../forms/orva.ui" line="+48"/>
        <source>Logger</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>communication log</source>
        <translation>Kommunikationsprotokoll</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>port</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>baudrate</source>
        <translation>Baudrate</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>standalone program</source>
        <translation>eigenständiges Programm</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+29"/>
        <source>none</source>
        <translation>keines</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+0"/>
        <source>fixed color</source>
        <translation>feste Farbe</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+1"/>
        <source>testpic</source>
        <translation>Testbild</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+0"/>
        <source>rainbow fader</source>
        <translation>Regenbogen-Überblendung</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+1"/>
        <source>diy fader</source>
        <translation>eigene Überblendung</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+0"/>
        <source>red wave</source>
        <translation>rote Welle</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+1"/>
        <source>color wave</source>
        <translation>Farbwelle</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+0"/>
        <source>blob</source>
        <translation>Klecks</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+1"/>
        <source>blob pastell</source>
        <translation>Klecks pastell</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+0"/>
        <source>glitter white</source>
        <translation>Glitzer weiß</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+1"/>
        <source>glitter dark</source>
        <translation>Glitzer dunkel</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+0"/>
        <source>fire</source>
        <translation>Feuer</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../protocol/orvaprotocol.cpp" line="+1"/>
        <source>spark</source>
        <translation>Funken</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>led color order</source>
        <translation>LED-Farbreihenfolge</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>effect speed</source>
        <translation>Effektgeschwindigkeit</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>leds per channel</source>
        <translation>LEDs pro Kanal</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>connect/disconnect ORVA</source>
        <translation>ORVA verbinden/trennen</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../app/orva.cpp" line="+215"/>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>test config</source>
        <translation>Konfiguration testen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>save config</source>
        <translation>Konfiguration speichern</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>run stored program</source>
        <translation>gespeichertes Programm ausführen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Run</source>
        <translation>Ausführen</translation>
    </message>
    <message>
        <location filename="../app/orva.cpp" line="-113"/>
        <source>No serial port detected!

Please check connection and try again...</source>
        <translation>Keine serielle Schnittstelle gefunden!

Bitte Verbindung prüfen und erneut versuchen...</translation>
    </message>
    <message>
        <location filename="../link/exchangetext.cpp" line="+18"/>
        <source>Timeout writing data!</source>
        <translation>Zeitüberschreitung beim Schreiben!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Timeout reading data!</source>
        <translation>Zeitüberschreitung beim Lesen!</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Configuration reply incomplete: %1 of %2 bytes received.</source>
        <translation>Konfigurationsantwort unvollständig: %1 von %2 Bytes empfangen.</translation>
    </message>
    <message>
        <location filename="../app/orva.cpp" line="+113"/>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>
Lost the connection to ORVA @ %1: %2!</source>
        <translation>
Verbindung zu ORVA @ %1 verloren: %2!</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>
Disconnected from ORVA.</source>
        <translation>
Von ORVA getrennt.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>
Could not connect to ORVA @ %1: %2!</source>
        <translation>
Verbindung zu ORVA @ %1 fehlgeschlagen: %2!</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>
Connected to ORVA @ %1 with %2 baud.</source>
        <translation>
Verbunden mit ORVA @ %1 (%2 Baud).</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>ORVA-Command &quot;GET_CFG&quot; failed!</source>
        <translation>ORVA-Befehl &quot;GET_CFG&quot; fehlgeschlagen!</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>ORVA-Command &quot;SET_CFG&quot; failed!</source>
        <translation>ORVA-Befehl &quot;SET_CFG&quot; fehlgeschlagen!</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>ORVA-Command &quot;SET_EPM&quot; failed!</source>
        <translation>ORVA-Befehl &quot;SET_EPM&quot; fehlgeschlagen!</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>ORVA-Command &quot;GET_EPM&quot; failed!</source>
        <translation>ORVA-Befehl &quot;GET_EPM&quot; fehlgeschlagen!</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Version	: %1
Language	: %2
Contact	: %3</source>
        <translation>Version	: %1
Sprache	: %2
Kontakt	: %3</translation>
    </message>
    <message>
        <location filename="../host/serialports.cpp" line="+93"/>
        <source>%1 could not be opened: this program has as many files open as its limit allows (ulimit -n). Give fewer ports at once, or raise the limit.</source>
        <translation>%1 lässt sich nicht öffnen: dieses Programm hat so viele Dateien offen, wie seine Grenze erlaubt (ulimit -n). Weniger Ports auf einmal angeben oder die Grenze erhöhen.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1 could not be opened: the system has as many files open as its limit allows (fs.file-max). Close other programs, or raise the limit.</source>
        <translation>%1 lässt sich nicht öffnen: das System hat so viele Dateien offen, wie seine Grenze erlaubt (fs.file-max). Andere Programme schließen oder die Grenze erhöhen.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>No access to %1: ask to be made a member of the group &quot;%2&quot; (for example: sudo usermod -aG %2 $USER), then log in again.</source>
        <translation>Kein Zugriff auf %1: Bitte um Aufnahme in die Gruppe &quot;%2&quot; (zum Beispiel: sudo usermod -aG %2 $USER), dann neu anmelden.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Permission denied for %1, although its owner and mode allow it: the device is not allowed here. Check that the service may use it (DeviceAllow= in its systemd unit) and any security policy.</source>
        <translation>Zugriff auf %1 verweigert, obwohl Besitzer und Rechte ihn erlauben: das Gerät ist hier nicht freigegeben. Prüfen Sie, ob der Dienst es verwenden darf (DeviceAllow= in seiner systemd-Unit), und etwaige Sicherheitsrichtlinien.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>%1 is held by %2 (PID %3); stop the service to use it here.</source>
        <translation>%1 wird von %2 (PID %3) belegt; den Dienst beenden, um sie hier zu verwenden.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1 is held by %2 (PID %3): close it, then connect again.</source>
        <translation>%1 wird von %2 (PID %3) belegt: das Programm schließen, dann erneut verbinden.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 is in use by another program: close it, then connect again.</source>
        <translation>%1 wird von einem anderen Programm benutzt: Programm schließen, dann erneut verbinden.</translation>
    </message>
    <message>
        <location filename="../app/orva.cpp" line="-233"/>
        <source>Communication log</source>
        <translation>Kommunikationsprotokoll</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Every frame sent to ORVA and every reply</source>
        <translation>Jeder an ORVA gesendete Rahmen und jede Antwort</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serial port</source>
        <translation>Serielle Schnittstelle</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Baud rate</source>
        <translation>Baudrate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Effect program</source>
        <translation>Effektprogramm</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>LED color order</source>
        <translation>LED-Farbreihenfolge</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Effect speed</source>
        <translation>Effektgeschwindigkeit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>LEDs per channel</source>
        <translation>LEDs pro Kanal</translation>
    </message>
    <message>
        <location filename="../link/exchangetext.cpp" line="-5"/>
        <source>the device was unplugged or the line was closed</source>
        <translation>das Gerät wurde abgezogen oder die Leitung geschlossen</translation>
    </message>
</context>
</TS>
