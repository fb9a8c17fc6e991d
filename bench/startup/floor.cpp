// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-bench-floor: the ORVA-Setup window's widget tree built in code and
// shown, with nothing else around it: no form, no translation lookup, no port
// enumeration, no images to decode. It is the floor that the start-up of the
// real program is measured against.

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A QPixmap needs a GUI application object, so main() can call this only after it has constructed
// the QApplication.
QIcon drawnIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap starts with undefined pixels. Without this fill the corners around the circle
    // would show whatever was in memory.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker());
    painter.setBrush(color);
    // The circle spans 1.5 to 14.5 in both directions, which centres it in the 16 pixels. The one
    // pixel wide outline reaches half a pixel further, to 1 and 15, and so is not cut off at the
    // edge.
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return QIcon(pixmap);
}

// Sets the spacing between the items as well, fixed at 6, and gives all four sides the same
// margin. Rows with uneven margins, such as comboRow and buttonRow, set theirs directly.
void setMargins(QLayout *layout, int margin)
{
    layout->setSpacing(6);
    layout->setContentsMargins(margin, margin, margin, margin);
}

// The box is returned disabled and without a parent. The caller has to put it into a layout, which
// hands it to the widget that the layout belongs to.
QSpinBox *spinBox(const QString &toolTip, int minimum, int maximum, int value)
{
    auto *box = new QSpinBox;
    box->setEnabled(false);
    box->setToolTip(toolTip);
    // The range has to come before the value, because setValue() clamps to the current range. With
    // the default of 0 to 99, a brightness of 255 would end up as 99.
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

// Like spinBox(), this returns a widget without a parent that the caller's layout has to take
// over.
QPushButton *button(const QString &text, const QString &toolTip, const QColor &color, bool enabled)
{
    auto *push = new QPushButton(drawnIcon(color), text);
    push->setToolTip(toolTip);
    push->setEnabled(enabled);
    return push;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before the first widget or pixmap. Being declared ahead of the window, it is also
    // destroyed after it, as Qt requires.
    QApplication app(argc, argv);

    // The window lives on the stack and in the end owns everything created with new below, so
    // nothing here is deleted by hand.
    QMainWindow window;
    window.resize(512, 478);
    // The width cannot go below the initial 512. Zero sets no explicit minimum for the height.
    window.setMinimumSize(512, 0);
    window.setWindowTitle(QStringLiteral("ORVA-Setup"));
    window.setWindowIcon(drawnIcon(QColor(0x30, 0x80, 0xd0)));

    auto *central = new QWidget;
    // Passing the widget to the constructor installs the layout on it, so whatever is added to
    // mainLayout later becomes a child of central.
    auto *mainLayout = new QVBoxLayout(central);
    setMargins(mainLayout, 11);

    auto *logger = new QGroupBox(QStringLiteral("Logger"));
    auto *loggerLayout = new QVBoxLayout(logger);
    setMargins(loggerLayout, 11);
    auto *list = new QListWidget;
    // With neither focus nor selection, the list only displays its entries.
    list->setFocusPolicy(Qt::NoFocus);
    list->setToolTip(QStringLiteral("communication log"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->addItem(QStringLiteral("ORVA-Setup V1.0 - (C) 2026 The ORVA-Setup contributors"));
    loggerLayout->addWidget(list);
    mainLayout->addWidget(logger);

    auto *connection = new QGroupBox(QStringLiteral("Connection"));
    auto *connectionLayout = new QHBoxLayout(connection);
    setMargins(connectionLayout, 11);
    auto *port = new QComboBox;
    port->setToolTip(QStringLiteral("port"));
    // The first string is the text shown, the second is the item's data. The entry is fixed, and
    // the device behind it is never opened here.
    port->addItem(QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"));
    auto *speed = new QComboBox;
    speed->setToolTip(QStringLiteral("baudrate"));
    speed->addItems({ QStringLiteral("250000"), QStringLiteral("500000") });
    // Adding items to an empty combo box selects the first one. Index 1 moves the selection to
    // 500000.
    speed->setCurrentIndex(1);
    connectionLayout->addWidget(port);
    connectionLayout->addWidget(speed);
    mainLayout->addWidget(connection);

    auto *configuration = new QGroupBox(QStringLiteral("Configuration"));
    auto *configurationLayout = new QVBoxLayout(configuration);
    setMargins(configurationLayout, 11);
    // This row has no widget of its own yet. The combo boxes added to it get their parent when
    // addLayout() puts the row into configurationLayout.
    auto *comboRow = new QHBoxLayout;
    comboRow->setSpacing(6);
    comboRow->setContentsMargins(0, 0, 0, 5);
    auto *program = new QComboBox;
    program->setEnabled(false);
    program->setToolTip(QStringLiteral("standalone program"));
    program->addItems(
            { QStringLiteral("none"), QStringLiteral("fixed color"), QStringLiteral("testpic"),
              QStringLiteral("rainbow fader"), QStringLiteral("diy fader"),
              QStringLiteral("red wave"), QStringLiteral("color wave"), QStringLiteral("blob"),
              QStringLiteral("blob pastell"), QStringLiteral("glitter white"),
              QStringLiteral("glitter dark"), QStringLiteral("fire"), QStringLiteral("spark") });
    auto *order = new QComboBox;
    order->setEnabled(false);
    order->setToolTip(QStringLiteral("led color order"));
    order->addItems({ QStringLiteral("RGB"), QStringLiteral("GRB"), QStringLiteral("RBG"),
                      QStringLiteral("BGR"), QStringLiteral("BRG"), QStringLiteral("GBR") });
    comboRow->addWidget(program);
    comboRow->addWidget(order);
    configurationLayout->addLayout(comboRow);
    auto *spinRow = new QHBoxLayout;
    spinRow->setSpacing(6);
    spinRow->addWidget(spinBox(QStringLiteral("brightness"), 0, 255, 255));
    spinRow->addWidget(spinBox(QStringLiteral("effect speed"), 3, 255, 3));
    spinRow->addWidget(spinBox(QStringLiteral("leds per channel"), 1, 255, 1));
    configurationLayout->addLayout(spinRow);
    mainLayout->addWidget(configuration);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(6);
    buttonRow->setContentsMargins(0, 10, 0, 0);
    auto *connect = button(QStringLiteral("Connect"), QStringLiteral("connect/disconnect ORVA"),
                           QColor(0xc0, 0x30, 0x30), true);
    // The button stays down once clicked. No signal is connected to anything in this program, so a
    // click changes nothing but the button's look.
    connect->setCheckable(true);
    buttonRow->addWidget(connect);
    buttonRow->addWidget(button(QStringLiteral("Test"), QStringLiteral("test config"),
                                QColor(0xe0, 0xb0, 0x20), false));
    buttonRow->addWidget(button(QStringLiteral("Save"), QStringLiteral("save config"),
                                QColor(0x30, 0x60, 0xc0), false));
    buttonRow->addWidget(button(QStringLiteral("Run"), QStringLiteral("run stored program"),
                                QColor(0x30, 0xa0, 0x40), false));
    mainLayout->addLayout(buttonRow);

    // The window takes ownership of central and the whole tree below it.
    window.setCentralWidget(central);

    // Without a primary screen the position is left to the platform. Otherwise the two centres are
    // brought together: for a 1280x1024 screen they are (639, 511) and, for a 512x478 window,
    // (255, 238), so the window moves to (384, 273).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(QRect(QPoint(), screen->size()).center()
                    - QRect(QPoint(), window.size()).center());
    window.show();
    return app.exec();
}
