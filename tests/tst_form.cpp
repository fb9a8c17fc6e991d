// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>

#include "orva.h"
#include "testsupport.h"

// Checks a newly built main window against fixed expectations: widget tree, layouts, value ranges,
// texts, icons, enabled states and log. QtTest runs the private slots; a slot with a matching
// _data function runs once for each row of the table that function fills. init() builds a new
// window before every such run and cleanup() deletes it, so nothing a test changes in its window
// reaches the next run. Widgets and layouts are looked up by object name, so renaming one in the
// form breaks its rows here. QMargins is declared as a metatype because the layout table has a
// column of that type.
Q_DECLARE_METATYPE(QMargins)

// An image as QtGui's own PNG reader decodes it, from memory: what the
// program's reading of its PNG files must give.
static QImage builtInPng(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // A file that cannot be opened gives a null image. Callers must catch that, by isNull() or by
    // comparing the size, since a null image is 0 x 0.
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    QBuffer buffer;
    buffer.setData(file.readAll());
    // The reader opens the buffer itself when it is not open yet.
    QImageReader reader(&buffer, "png");
    // With detection off, only the handler for the named format is used, so data in another format
    // fails to load instead of being recognised by its content.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The window's form: what the user sees right after start-up.
class tst_Form : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void widgetTree_data();
    void widgetTree();
    void layouts_data();
    void layouts();
    void comboBoxes();
    void spinBoxes_data();
    void spinBoxes();
    void controlsMatchFieldTable();
    void enabledStates();
    void texts_data();
    void texts();
    void connectIconFollowsCheckState();
    void log();
    void logRowsFollowFont_data();
    void logRowsFollowFont();
    void window();

private:
    // Finds a descendant by type and object name together. The result is null when either does not
    // match, and most callers use it without a check, so a renamed widget ends the test run hard.
    template<typename T>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }

    // Made in init() and deleted in cleanup(), so the pointer is valid only between the two.
    orva *m_window = nullptr;
};

void tst_Form::init()
{
    // The window is given one invented port. No test here connects to it.
    m_window = new orva(Orva::SerialPortList{ { "ttyUSB0", "/dev/ttyUSB0", "FTDI" } });
}

void tst_Form::cleanup()
{
    delete m_window;
}

void tst_Form::widgetTree_data()
{
    // The values streamed into each row must follow the order and types of these columns.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("layoutName");
    QTest::addColumn<int>("position");

    // Widgets in layout order: object name, class, parent widget, layout, index in it.
    const struct
    {
        const char *name, *cls, *parent, *layout;
        int pos;
    } rows[] = {
        { "groupBox_logger", "QGroupBox", "centralWidget", "verticalLayout", 0 },
        { "listWidget", "QListWidget", "groupBox_logger", "verticalLayout_3", 0 },
        { "groupBox_connection", "QGroupBox", "centralWidget", "verticalLayout", 1 },
        { "comboBox_port", "QComboBox", "groupBox_connection", "horizontalLayout", 0 },
        { "comboBox_speed", "QComboBox", "groupBox_connection", "horizontalLayout", 1 },
        { "groupBox_configuration", "QGroupBox", "centralWidget", "verticalLayout", 2 },
        { "comboBox_program", "QComboBox", "groupBox_configuration", "horizontalLayout_2", 0 },
        { "comboBox_color", "QComboBox", "groupBox_configuration", "horizontalLayout_2", 1 },
        { "spinBox_brightness", "QSpinBox", "groupBox_configuration", "horizontalLayout_4", 0 },
        { "spinBox_speed", "QSpinBox", "groupBox_configuration", "horizontalLayout_4", 1 },
        { "spinBox_led", "QSpinBox", "groupBox_configuration", "horizontalLayout_4", 2 },
        { "pushButton_connect", "QPushButton", "centralWidget", "horizontalLayout_5", 0 },
        { "pushButton_test", "QPushButton", "centralWidget", "horizontalLayout_5", 1 },
        { "pushButton_save", "QPushButton", "centralWidget", "horizontalLayout_5", 2 },
        { "pushButton_run", "QPushButton", "centralWidget", "horizontalLayout_5", 3 },
    };
    // The object name doubles as the row name, so a failure report says which widget is wrong. The
    // C strings go into QString columns because QtTest converts them when they are streamed.
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.name << row.cls << row.parent << row.layout << row.pos;
}

void tst_Form::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, layoutName);
    QFETCH(int, position);

    auto *widget = m_window->findChild<QWidget *>(name);
    // QVERIFY returns from the test on failure, so the lines below never see a null widget.
    QVERIFY(widget);
    // This is the exact run-time class: a subclass with its own Q_OBJECT would report a different
    // name and fail.
    QCOMPARE(widget->metaObject()->className(), className);
    // A layout is never the parent of a widget. comboBox_color sits in horizontalLayout_2, nested
    // in verticalLayout_2, yet its parent is groupBox_configuration, the widget the outer layout
    // is installed on.
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    auto *layout = m_window->findChild<QLayout *>(layoutName);
    QVERIFY(layout);
    // indexOf() looks at the layout's direct items only and gives -1 for a widget that sits in a
    // nested layout, so this also proves which layout holds the widget.
    QCOMPARE(layout->indexOf(widget), position);
}

void tst_Form::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("owner"); // widget it is installed on, or the layout it is nested in
    // Index in the outer layout, or -1 for a layout installed directly on a widget. The sign
    // decides which check layouts() makes.
    QTest::addColumn<int>("position");
    QTest::addColumn<QMargins>("margins");

    const QMargins eleven(11, 11, 11, 11);
    QTest::newRow("verticalLayout") << "verticalLayout"
                                    << "QVBoxLayout"
                                    << "centralWidget" << -1 << eleven;
    QTest::newRow("verticalLayout_3") << "verticalLayout_3"
                                      << "QVBoxLayout"
                                      << "groupBox_logger" << -1 << eleven;
    QTest::newRow("horizontalLayout") << "horizontalLayout"
                                      << "QHBoxLayout"
                                      << "groupBox_connection" << -1 << eleven;
    QTest::newRow("verticalLayout_2") << "verticalLayout_2"
                                      << "QVBoxLayout"
                                      << "groupBox_configuration" << -1 << eleven;
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2"
                                        << "QHBoxLayout"
                                        << "verticalLayout_2" << 0 << QMargins(0, 0, 0, 5);
    QTest::newRow("horizontalLayout_4") << "horizontalLayout_4"
                                        << "QHBoxLayout"
                                        << "verticalLayout_2" << 1 << QMargins();
    // The three group boxes take indexes 0 to 2 of verticalLayout, so the button row is item 3.
    QTest::newRow("horizontalLayout_5") << "horizontalLayout_5"
                                        << "QHBoxLayout"
                                        << "verticalLayout" << 3 << QMargins(0, 10, 0, 0);
}

void tst_Form::layouts()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, owner);
    QFETCH(int, position);
    QFETCH(QMargins, margins);

    auto *layout = m_window->findChild<QLayout *>(name);
    QVERIFY(layout);
    QCOMPARE(layout->metaObject()->className(), className);
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), margins);
    if (position < 0) {
        // parentWidget() of a nested layout also gives the widget at the top, so the name alone
        // would not tell an installed layout from a nested one. The next check does: the widget's
        // own layout must be this very object.
        QCOMPARE(layout->parentWidget()->objectName(), owner);
        QCOMPARE(layout->parentWidget()->layout(), layout);
    } else {
        auto *outer = m_window->findChild<QLayout *>(owner);
        // An item that holds a widget has a null layout(), so a widget in this place fails the
        // comparison.
        QCOMPARE(outer->itemAt(position)->layout(), layout);
    }
}

void tst_Form::comboBoxes()
{
    auto items = [](const QComboBox *box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts.append(box->itemText(i));
        return texts;
    };
    auto *speed = child<QComboBox>("comboBox_speed");
    QCOMPARE(items(speed), QStringList({ "250000", "500000" }));
    // Index 1 is "500000", so the faster of the two speeds is preselected.
    QCOMPARE(speed->currentIndex(), 1);

    auto *color = child<QComboBox>("comboBox_color");
    QCOMPARE(items(color), QStringList({ "RGB", "GRB", "RBG", "BGR", "BRG", "GBR" }));
    QCOMPARE(color->currentIndex(), 0);

    auto *program = child<QComboBox>("comboBox_program");
    QCOMPARE(items(program),
             QStringList({ "none", "fixed color", "testpic", "rainbow fader", "diy fader",
                           "red wave", "color wave", "blob", "blob pastell", "glitter white",
                           "glitter dark", "fire", "spark" }));
    QCOMPARE(program->currentText(), QString("none"));

    for (auto *box : { speed, color, program })
        QVERIFY(!box->isEditable());
}

void tst_Form::spinBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("brightness") << "spinBox_brightness" << 0 << 255 << 255;
    // The smallest value is 3, not 0, and the box starts on it.
    QTest::newRow("speed") << "spinBox_speed" << 3 << 255 << 3;
    QTest::newRow("leds") << "spinBox_led" << 1 << 255 << 1;
}

void tst_Form::spinBoxes()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    auto *box = m_window->findChild<QSpinBox *>(name);
    QCOMPARE(box->minimum(), minimum);
    QCOMPARE(box->maximum(), maximum);
    QCOMPARE(box->value(), value);
    QCOMPARE(box->singleStep(), 1);
    // setValue() must clamp, not ignore or wrap. For the effect speed, 256 becomes 255, and below,
    // 2 becomes 3.
    box->setValue(maximum + 1);
    QCOMPARE(box->value(), maximum);
    box->setValue(minimum - 1);
    QCOMPARE(box->value(), minimum);
}

// orva-cli and the bridge name and bound the fields from the protocol
// library's table; the form must offer exactly that.
void tst_Form::controlsMatchFieldTable()
{
    // Compares a combo box with a range and a name function. A failed check leaves only this
    // lambda: the failure is recorded, but the test goes on with the next control.
    const auto checkItems = [](const QComboBox *box, const Orva::Range &range,
                               const char *(*name)(int), bool translated) {
        // Both ends of the range count, so the six colour orders need a maximum five above the
        // minimum.
        QCOMPARE(box->count(), range.maximum - range.minimum + 1);
        for (int i = 0; i < box->count(); ++i) {
            // Names are asked for by list index, counted from 0. Program names pass through the
            // "orva" translation context as the form's texts do, while colour orders are compared
            // untranslated.
            const QString expected = translated ? QCoreApplication::translate("orva", name(i))
                                                : QString::fromLatin1(name(i));
            QCOMPARE(box->itemText(i), expected);
        }
        // One past the last index the name function must return null; otherwise the table would
        // know an entry the form does not offer.
        QVERIFY(!name(box->count()));
    };
    checkItems(child<QComboBox>("comboBox_program"), Orva::programRange, Orva::programName, true);
    checkItems(child<QComboBox>("comboBox_color"), Orva::colorOrderRange, Orva::colorOrderName,
               false);

    const struct
    {
        const char *name;
        Orva::Range range;
    } spinBoxes[] = { { "spinBox_brightness", Orva::brightnessRange },
                      { "spinBox_speed", Orva::speedRange },
                      { "spinBox_led", Orva::ledsRange } };
    for (const auto &spinBox : spinBoxes) {
        const auto *box = child<QSpinBox>(spinBox.name);
        QCOMPARE(box->minimum(), spinBox.range.minimum);
        QCOMPARE(box->maximum(), spinBox.range.maximum);
    }
}

// The state before any connection: the port can be chosen and the connect button pressed, but the
// configuration controls and the other three buttons are off.
void tst_Form::enabledStates()
{
    const char *enabled[] = {
        "listWidget",      "comboBox_port",       "comboBox_speed",        "pushButton_connect",
        "groupBox_logger", "groupBox_connection", "groupBox_configuration"
    };
    // isEnabled() is also false for a child of a disabled parent. Since groupBox_configuration
    // must be enabled, the controls inside it have to be disabled themselves.
    const char *disabled[]
            = { "comboBox_program", "comboBox_color",  "spinBox_brightness", "spinBox_speed",
                "spinBox_led",      "pushButton_test", "pushButton_save",    "pushButton_run" };
    // The name is passed as the message because the failing line alone would not tell which pass
    // of the loop failed.
    for (const char *name : enabled)
        QVERIFY2(child<QWidget>(name)->isEnabled(), name);
    for (const char *name : disabled)
        QVERIFY2(!child<QWidget>(name)->isEnabled(), name);

    auto *log = child<QListWidget>("listWidget");
    QCOMPARE(log->focusPolicy(), Qt::NoFocus);
    QCOMPARE(log->selectionMode(), QAbstractItemView::NoSelection);
    auto *connect = child<QPushButton>("pushButton_connect");
    QVERIFY(connect->isCheckable());
    QVERIFY(!connect->isChecked());
    for (const char *name : { "pushButton_test", "pushButton_save", "pushButton_run" })
        QVERIFY(!child<QPushButton>(name)->isCheckable());
}

void tst_Form::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("text"); // title of a group box, text of a button

    const struct
    {
        const char *name, *tip, *text;
    } rows[] = {
        { "groupBox_logger", "", "Logger" },
        { "listWidget", "communication log", "" },
        { "groupBox_connection", "", "Connection" },
        { "comboBox_port", "port", "" },
        { "comboBox_speed", "baudrate", "" },
        { "groupBox_configuration", "", "Configuration" },
        { "comboBox_program", "standalone program", "" },
        { "comboBox_color", "led color order", "" },
        { "spinBox_brightness", "brightness", "" },
        { "spinBox_speed", "effect speed", "" },
        { "spinBox_led", "leds per channel", "" },
        { "pushButton_connect", "connect/disconnect ORVA", "Connect" },
        { "pushButton_test", "test config", "Test" },
        { "pushButton_save", "save config", "Save" },
        { "pushButton_run", "run stored program", "Run" },
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.name << row.tip << row.text;
}

void tst_Form::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, toolTip);
    QFETCH(QString, text);
    auto *widget = m_window->findChild<QWidget *>(name);
    QCOMPARE(widget->toolTip(), toolTip);
    // Only group boxes and push buttons have their text compared. For the list, combo and spin box
    // rows both casts give null, and the empty text column is not looked at.
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(group->title(), text);
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), text);
}

void tst_Form::connectIconFollowsCheckState()
{
    const QImage disconnected = builtInPng(":/png/png/disconnect.png");
    const QImage connected = builtInPng(":/png/png/connect.png");
    QVERIFY(!disconnected.isNull());
    QVERIFY(!connected.isNull());
    // If the two pictures were alike, the comparisons below could not notice swapped states.
    QVERIFY(disconnected != connected);

    // Pixmaps hold premultiplied pixels: compare in that form.
    auto pixels = [](const QImage &image) {
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QIcon icon = child<QPushButton>("pushButton_connect")->icon();
    // The Off and On pictures are taken straight from the icon, so the button need not be clicked,
    // which would act on the port.
    QCOMPARE(pixels(icon.pixmap(16, QIcon::Normal, QIcon::Off).toImage()), pixels(disconnected));
    QCOMPARE(pixels(icon.pixmap(16, QIcon::Normal, QIcon::On).toImage()), pixels(connected));

    const struct
    {
        const char *button, *image;
    } others[] = {
        { "pushButton_test", ":/png/png/test.png" },
        { "pushButton_save", ":/png/png/save.png" },
        { "pushButton_run", ":/png/png/run.png" },
    };
    for (const auto &other : others) {
        const QImage image = builtInPng(other.image);
        // This also catches a picture that failed to load, as its size would be 0 x 0.
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY(image.hasAlphaChannel());
        const QIcon buttonIcon = child<QPushButton>(other.button)->icon();
        QCOMPARE(pixels(buttonIcon.pixmap(16).toImage()), pixels(image));
    }
}

void tst_Form::log()
{
    // Nothing the form does while it is built reaches a slot: the banner is the only entry.
    const QStringList entries = logEntries(m_window);
    QCOMPARE(entries.size(), 1);
    // The literals are joined at compile time, so ORVA_VERSION must itself be a string literal.
    QVERIFY(entries.first().startsWith("ORVA-Setup V" ORVA_VERSION " - "));
    // Strictly longer than the prefix: some text has to follow the dash.
    QVERIFY(entries.first().size() > int(strlen("ORVA-Setup V" ORVA_VERSION " - ")));
}

void tst_Form::logRowsFollowFont_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("three times") << 3.0;
    QTest::newRow("half") << 0.5;
}

// After a change of font every entry is as high as in a stock list.
void tst_Form::logRowsFollowFont()
{
    QFETCH(qreal, scale);
    auto *log = child<QListWidget>("listWidget");
    // The reference list gets the same size, entries and font as the log, so its row heights are
    // the expected ones on whatever style and font the machine has.
    QListWidget stock;
    stock.resize(log->size());
    // The line break at the front makes the first entry taller than a one-line row, so rows of
    // different heights are compared. With the banner, both lists hold three entries.
    log->addItems({ "\n> A5 5A FF C1", "< 00" });
    stock.addItems(logEntries(m_window));
    m_window->show();
    stock.show();
    auto heights = [](const QListWidget *list) {
        QList<int> rows;
        for (int row = 0; row < list->count(); ++row)
            rows.append(list->visualItemRect(list->item(row)).height());
        return rows;
    };
    // Measuring before the font changes matters: heights remembered here would be stale
    // afterwards, and that is what the second comparison detects.
    QCOMPARE(heights(log), heights(&stock)); // measured once, cached

    QFont font = log->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    log->setFont(font);
    stock.setFont(font);
    // The list may lay out its rows again only when events are handled, so the comparison is
    // repeated while the event loop runs, until it holds or times out.
    QTRY_COMPARE(heights(log), heights(&stock));
    // Two lists with rows of no height would also compare equal, so that case is ruled out.
    QVERIFY(heights(log).first() != 0);
}

void tst_Form::window()
{
    QCOMPARE(m_window->objectName(), QString("orva"));
    QCOMPARE(m_window->windowTitle(), QString("ORVA-Setup"));
    QCOMPARE(m_window->size(), QSize(512, 478));
    // The minimum width equals the starting width, so the window can grow wider but not narrower;
    // a minimum height of 0 sets no explicit limit.
    QCOMPARE(m_window->minimumSize(), QSize(512, 0));
    QCOMPARE(static_cast<QMainWindow *>(m_window)->centralWidget()->objectName(),
             QString("centralWidget"));
    // Asked through menuWidget() and findChild() because menuBar() and statusBar() create the bar
    // when there is none, and the check would then make what it looks for.
    QVERIFY(!m_window->menuWidget());
    QVERIFY(!m_window->findChild<QStatusBar *>());

    const QIcon icon = m_window->windowIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    // Further sizes are allowed; these eight must be among them.
    for (int side : { 16, 24, 32, 48, 64, 72, 96, 128 })
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
}

// Supplies main() with a QApplication, which widgets need before they are built. The moc output is
// included after it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_Form)
#include "tst_form.moc"
