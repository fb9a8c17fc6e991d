<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>orva</name>
    <message>
        <location filename="../forms/orva.ui" line="+46"/>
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
        <location filename="../cli/fields.cpp" line="+15"/>
        <source>none</source>
        <translation>keines</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+0"/>
        <source>fixed color</source>
        <translation>feste Farbe</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+1"/>
        <source>testpic</source>
        <translation>Testbild</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+0"/>
        <source>rainbow fader</source>
        <translation>Regenbogen-Überblendung</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+1"/>
        <source>diy fader</source>
        <translation>eigene Überblendung</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+0"/>
        <source>red wave</source>
        <translation>rote Welle</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+1"/>
        <source>color wave</source>
        <translation>Farbwelle</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+0"/>
        <source>blob</source>
        <translation>Klecks</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+1"/>
        <source>blob pastell</source>
        <translation>Klecks pastell</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+0"/>
        <source>glitter white</source>
        <translation>Glitzer weiß</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+1"/>
        <source>glitter dark</source>
        <translation>Glitzer dunkel</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+0"/>
        <source>fire</source>
        <translation>Feuer</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../cli/fields.cpp" line="+1"/>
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
        <location filename="../app/orva.cpp" line="+173"/>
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
        <location filename="../app/orva.cpp" line="-101"/>
        <source>No serial port detected!

Please check connection and try again...</source>
        <translation>Keine serielle Schnittstelle gefunden!

Bitte Verbindung prüfen und erneut versuchen...</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Timeout writing data!</source>
        <translation>Zeitüberschreitung beim Schreiben!</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Timeout reading data!</source>
        <translation>Zeitüberschreitung beim Lesen!</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Configuration reply incomplete: %1 of %2 bytes received.</source>
        <translation>Konfigurationsantwort unvollständig: %1 von %2 Bytes empfangen.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>
Disconnected from ORVA.</source>
        <translation>
Von ORVA getrennt.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>
Could not connect to ORVA @ %1: %2!</source>
        <translation>
Verbindung zu ORVA @ %1 fehlgeschlagen: %2!</translation>
    </message>
    <message>
        <location line="+15"/>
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
        <location line="+11"/>
        <source>ORVA-Command &quot;SET_CFG&quot; failed!</source>
        <translation>ORVA-Befehl &quot;SET_CFG&quot; fehlgeschlagen!</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>ORVA-Command &quot;SET_EPM&quot; failed!</source>
        <translation>ORVA-Befehl &quot;SET_EPM&quot; fehlgeschlagen!</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>ORVA-Command &quot;GET_EPM&quot; failed!</source>
        <translation>ORVA-Befehl &quot;GET_EPM&quot; fehlgeschlagen!</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Version	: %1
Language	: %2
Contact	: %3</source>
        <translation>Version	: %1
Sprache	: %2
Kontakt	: %3</translation>
    </message>
    <message>
        <location filename="../protocol/serialports.cpp" line="+33"/>
        <source>No access to %1: ask to be made a member of the group &quot;%2&quot; (for example: sudo usermod -aG %2 $USER), then log in again.</source>
        <translation>Kein Zugriff auf %1: Bitte um Aufnahme in die Gruppe &quot;%2&quot; (zum Beispiel: sudo usermod -aG %2 $USER), dann neu anmelden.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 is in use by another program: close it, then connect again.</source>
        <translation>%1 wird von einem anderen Programm benutzt: Programm schließen, dann erneut verbinden.</translation>
    </message>
</context>
<context>
    <name>orva-cli</name>
    <message>
        <location filename="../cli/fields.cpp" line="+94"/>
        <source>color must be #RRGGBB or RRGGBB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 must be %2 to %3 or one of: %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>%1 must be %2 to %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>&quot;%1&quot; is not of the form field=value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>unknown field &quot;%1&quot;; the fields are: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+41"/>
        <source>%1 is given more than once</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
