// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>

#include "orva.h"
#include "testsupport.h"
#include "translation.h"

// Translation lookup, and the window under the locale this process runs in
// (the test is run once under de_DE and once under en_US).
class tst_Translation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lookup_data();
    void lookup();
    void windowFollowsLocale();
    void accessibleNames_data();
    void accessibleNames();

private:
    // Full path of the German translation beside the program. It is set once in initTestCase, and
    // lookup copies it under other names.
    QString m_germanQm;
    QString m_englishDecoy;
};

// Runs before the other tests. The decoy holds German texts, so if an en_US run did load it,
// windowFollowsLocale would find German labels where it expects English ones.
void tst_Translation::initTestCase()
{
    const QString lng = QCoreApplication::applicationDirPath() + "/lng";
    m_germanQm = lng + "/orva-de.qm";
    QVERIFY2(QFile::exists(m_germanQm), qPrintable(m_germanQm));
    // An English locale must load nothing even when a file for it exists.
    m_englishDecoy = lng + "/orva-en_US.qm";
    // QFile::copy doesn't overwrite, so a decoy left by an interrupted run would make the next
    // line fail.
    QFile::remove(m_englishDecoy);
    QVERIFY(QFile::copy(m_germanQm, m_englishDecoy));
}

// Runs after the last test, also when one has failed, so the decoy doesn't stay in the program's
// own lng folder.
void tst_Translation::cleanupTestCase()
{
    QFile::remove(m_englishDecoy);
}

void tst_Translation::lookup_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file"); // the German translation under this name
    QTest::addColumn<bool>("loaded");

    QTest::newRow("de_DE falls back to orva-de") << "de_DE"
                                                 << "orva-de.qm" << true;
    QTest::newRow("de_AT exact file") << "de_AT"
                                      << "orva-de_AT.qm" << true;
    // The file matches the locale exactly and must still be refused, so this row can't pass merely
    // because nothing was found.
    QTest::newRow("en_US never") << "en_US"
                                 << "orva-en_US.qm" << false;
    // Here the file is the one a fallback from en_GB to en would reach, and it must be refused
    // too.
    QTest::newRow("en_GB never") << "en_GB"
                                 << "orva-en.qm" << false;
    // Only English with a country is refused. Plain "en" goes through the normal lookup and loads
    // the file.
    QTest::newRow("en without country is tried") << "en"
                                                 << "orva-en.qm" << true;
    QTest::newRow("C is tried") << "C"
                                << "orva-C.qm" << true;
    QTest::newRow("fr_FR without file") << "fr_FR"
                                        << "orva-de.qm" << false;
}

void tst_Translation::lookup()
{
    QFETCH(QString, locale);
    QFETCH(QString, file);
    QFETCH(bool, loaded);

    // Each row gets a fresh directory holding a single file, so the result depends only on the
    // locale and that file's name.
    QTemporaryDir dir;
    QVERIFY(QFile::copy(m_germanQm, dir.filePath(file)));
    QTranslator translator;
    QCOMPARE(Orva::loadTranslation(translator, locale, dir.path()), loaded);
    // Looks up a known text as well as the return value. A translator with nothing loaded gives an
    // empty string.
    QCOMPARE(translator.translate("orva", "Logger"), loaded ? QString("Protokoll") : QString());

    // The directory given is the one searched, not the working directory.
    QTranslator elsewhere;
    // The working directory now holds a file that suits the rows expected to load, while the lng
    // folder passed below doesn't exist. A loader that also tried the working directory would
    // succeed and fail the test. m_germanQm is unaffected, as it is built from the program's own
    // directory.
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(!Orva::loadTranslation(elsewhere, locale, dir.filePath("lng")));
}

void tst_Translation::windowFollowsLocale()
{
    const QString locale = QLocale::system().name();
    const bool german = locale.startsWith("de");
    // Expected texts exist for these two languages only, so another locale stops the test with a
    // clear message instead of a list of mismatches.
    QVERIFY2(german || locale == "en_US",
             qPrintable("run this test under de_DE or en_US, not " + locale));

    // Started from elsewhere: the translation is found beside the program.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    orva window(Orva::SerialPortList{ { "COM1", "\\\\.\\COM1", "" } });
    // Reads the text a user would see: the title of a group box, the label of a push button, and
    // the tool tip for anything else, such as spinBox_led.
    auto text = [&](const char *name) -> QString {
        QObject *object = window.findChild<QObject *>(name);
        if (auto *group = qobject_cast<QGroupBox *>(object))
            return group->title();
        if (auto *button = qobject_cast<QPushButton *>(object))
            return button->text();
        return qobject_cast<QWidget *>(object)->toolTip();
    };
    QCOMPARE(text("groupBox_logger"), german ? "Protokoll" : "Logger");
    QCOMPARE(text("pushButton_connect"), german ? "Verbinden" : "Connect");
    QCOMPARE(text("spinBox_led"), german ? "LEDs pro Kanal" : "leds per channel");
    QCOMPARE(window.findChild<QComboBox *>("comboBox_program")->itemText(1),
             german ? "feste Farbe" : "fixed color");

    // Not translated in any language.
    QCOMPARE(window.windowTitle(), QString("ORVA-Setup"));
    // Rates and colour orders are values, not words, so they must read the same in both runs.
    QCOMPARE(window.findChild<QComboBox *>("comboBox_speed")->itemText(1), QString("500000"));
    QCOMPARE(window.findChild<QComboBox *>("comboBox_color")->itemText(3), QString("BGR"));
    QVERIFY(logEntries(&window).first().startsWith("ORVA-Setup V" ORVA_VERSION " - "));

    // Created before the second window, whose constructor opens the box. Comparing the whole list
    // of texts also proves that exactly one box appeared.
    ModalAnswerer answerer;
    orva withoutPorts{ Orva::SerialPortList() };
    QCOMPARE(answerer.texts(),
             QStringList(german ? "Keine serielle Schnittstelle gefunden!\n\nBitte Verbindung "
                                  "prüfen und erneut versuchen..."
                                : "No serial port detected!\n\nPlease check connection and try "
                                  "again..."));
}

// Each row names a control and the words it must be announced with in either language.
// accessibleNames picks the column by the locale of the run.
void tst_Translation::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("english"); // what the spoken name or description says
    QTest::addColumn<QString>("german");

    QTest::newRow("log") << "listWidget"
                         << "Communication log"
                         << "Kommunikationsprotokoll";
    // The toolkit names a combo box after its current item and describes it by its tool tip.
    QTest::newRow("port") << "comboBox_port"
                          << "port"
                          << "Schnittstelle";
    QTest::newRow("rate") << "comboBox_speed"
                          << "baud"
                          << "Baudrate";
    QTest::newRow("program") << "comboBox_program"
                             << "program"
                             << "Programm";
    QTest::newRow("colour order") << "comboBox_color"
                                  << "color order"
                                  << "Farbreihenfolge";
    QTest::newRow("brightness") << "spinBox_brightness"
                                << "Brightness"
                                << "Helligkeit";
    QTest::newRow("speed") << "spinBox_speed"
                           << "Effect speed"
                           << "Effektgeschwindigkeit";
    QTest::newRow("LEDs") << "spinBox_led"
                          << "LEDs per channel"
                          << "LEDs pro Kanal";
    QTest::newRow("connect") << "pushButton_connect"
                             << "Connect"
                             << "Verbinden";
    QTest::newRow("test") << "pushButton_test"
                          << "Test"
                          << "Testen";
    QTest::newRow("save") << "pushButton_save"
                          << "Save"
                          << "Speichern";
    QTest::newRow("run") << "pushButton_run"
                         << "Run"
                         << "Ausführen";
}

// What a screen reader gets through the toolkit's accessibility interface.
void tst_Translation::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, english);
    QFETCH(QString, german);
    const QString expected = QLocale::system().name().startsWith("de") ? german : english;

    orva window(Orva::SerialPortList{ { "ttyUSB0", "/dev/ttyUSB0", "FTDI" } });
    // Joins name and description, because the expected words may be in either. For comboBox_port
    // the name is the current item, ttyUSB0, and "port" has to come from the description.
    auto spoken = [](QWidget *widget) {
        const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible->text(QAccessible::Name) + " / "
                + accessible->text(QAccessible::Description);
    };
    const QString said = spoken(window.findChild<QWidget *>(control));
    // Case is ignored because the wording differs in it: the LED tool tip reads "leds per
    // channel", while the table has "LEDs per channel".
    QVERIFY2(said.contains(expected, Qt::CaseInsensitive), qPrintable(said));

    // No other control goes by the same name.
    const QString name = QAccessible::queryAccessibleInterface(window.findChild<QWidget *>(control))
                                 ->text(QAccessible::Name);
    // An empty name would leave a screen reader with nothing to say, and would make the comparison
    // below meaningless.
    QVERIFY(!name.isEmpty());
    // Skips the control itself and widgets without an underscore in their object name, which
    // leaves out unnamed helpers and also listWidget. The log's own name is still compared with
    // the others when its row runs.
    for (QWidget *other : window.findChildren<QWidget *>()) {
        if (other->objectName() == control || !other->objectName().contains('_'))
            continue;
        const QString otherName
                = QAccessible::queryAccessibleInterface(other)->text(QAccessible::Name);
        QVERIFY2(otherName != name, qPrintable(other->objectName() + ": " + name));
    }
}

QTEST_MAIN(tst_Translation)
#include "tst_translation.moc"
