// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "orva.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QSerialPort>
#include <QtPlugin>

#include "exchangetext.h"
#include "logitemdelegate.h"
#include "orvalink.h"
#include "translation.h"

Q_IMPORT_PLUGIN(PngReaderPlugin)

namespace {

const char *const appName = "ORVA-Setup";
const char *const appVersion = ORVA_VERSION;
const char *const authorship = "(C) 2026 The ORVA-Setup contributors";

QString title()
{
    return QString::fromLatin1(appName);
}

// The codes the device answers; any other byte would go out as a frame it
// ignores, and a larger int would lose its high bits on the wire.
bool isCommandCode(int cmd)
{
    switch (cmd) {
    case Orva::SET_CFG:
    case Orva::GET_CFG:
    case Orva::SET_EPM:
    case Orva::GET_EPM:
        return true;
    }
    return false;
}

// The area the window is centred on: the primary screen, or the whole
// virtual desktop where the system joins several monitors into one.
QSize desktopSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize();
    return screen->virtualSiblings().size() > 1 ? screen->virtualSize() : screen->size();
}

} // namespace

void setUpHighDpi()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // A scaling the user has chosen wins.
    const bool userScaling = qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")
            || qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
            || qEnvironmentVariableIsSet("QT_AUTO_SCREEN_SCALE_FACTOR")
            || qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS");
    // The factor is rounded to a whole number, so a screen of 100 dpi keeps
    // its pictures pixel for pixel.
    if (!userScaling)
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}

QPoint centredPosition(const QSize &screen, const QSize &window)
{
    return QRect(QPoint(), screen).center() - QRect(QPoint(), window).center();
}

orva::orva(QWidget *parent)
    : orva(Orva::availableSerialPorts(), parent)
{
}

orva::orva(const Orva::SerialPortList &ports, QWidget *parent)
    : QMainWindow(parent)
{
    Orva::installTranslation(appTranslator);

    setupUi(this);
    setAccessibleNames();
    listWidget->setItemDelegate(new LogItemDelegate(listWidget));

    log(QStringLiteral("%1 V%2 - ").arg(title()).arg(QLatin1String(appVersion))
        + QLatin1String(authorship));

    portCount = ports.size();
    if (portCount == 0) {
        QMessageBox::critical(
                this, title(),
                tr("No serial port detected!\n\nPlease check connection and try again..."),
                QMessageBox::Ok);
        return;
    }
    for (const Orva::SerialPortEntry &port : ports) {
        comboBox_port->addItem(port.name, port.systemLocation);
        if (Orva::isPreferredPort(port))
            comboBox_port->setCurrentText(port.name);
    }
    comboBox_port->model()->sort(0, Qt::AscendingOrder);

    move(centredPosition(desktopSize(), size()));
}

orva::~orva() = default;

// A screen reader would otherwise call all three spin boxes after their
// group, "Configuration", and the log nothing at all.
void orva::setAccessibleNames()
{
    listWidget->setAccessibleName(tr("Communication log"));
    listWidget->setAccessibleDescription(tr("Every frame sent to ORVA and every reply"));
    comboBox_port->setAccessibleName(tr("Serial port"));
    comboBox_speed->setAccessibleName(tr("Baud rate"));
    comboBox_program->setAccessibleName(tr("Effect program"));
    comboBox_color->setAccessibleName(tr("LED color order"));
    spinBox_brightness->setAccessibleName(tr("Brightness"));
    spinBox_speed->setAccessibleName(tr("Effect speed"));
    spinBox_led->setAccessibleName(tr("LEDs per channel"));
}

// The slots take their arguments by value: that is the window's declared interface.
QString orva::toFormatedHex(QByteArray str_i) // NOLINT(performance-unnecessary-value-param)
{
    return Orva::hexText(str_i);
}

void orva::log(QString message) // NOLINT(performance-unnecessary-value-param)
{
    listWidget->insertItem(listWidget->count(), message);
    listWidget->scrollToBottom();
}

// A slot, so it can be called by name with a plain int. A code that is not
// a command, or a window that never opened a port, sends nothing and logs
// nothing (the log shows what went over the line); the caller gets false.
bool orva::sendCMD(int cmd)
{
    if (!isCommandCode(cmd) || !serialPort)
        return false;
    ioBuffer = Orva::buildFrame(cmd, Orva::encodeRecord(configFromControls()));
    log(QStringLiteral("\n> %1").arg(toFormatedHex(ioBuffer)));

    // One event pass between write and reply keeps the log painted; what the
    // user does in it is held until the exchange has ended (see sendOrWarn).
    const auto result = Orva::exchange(*serialPort, ioBuffer, &ioBuffer,
                                       [this] { m_heldInput.processEvents(); });
    if (result != Orva::ExchangeResult::Replied) {
        log(Orva::exchangeFailureText(result));
        return false;
    }
    log(QStringLiteral("< %1").arg(toFormatedHex(ioBuffer)));
    if (cmd == Orva::GET_CFG)
        applyConfigReply();
    return true;
}

Orva::Config orva::configFromControls() const
{
    Orva::Config config;
    const int program = comboBox_program->currentIndex();
    const int colorOrder = comboBox_color->currentIndex();
    config.program = program >= 0 ? program : m_deviceConfig.program;
    config.red = fixedColor.red();
    config.green = fixedColor.green();
    config.blue = fixedColor.blue();
    config.brightness = spinBox_brightness->value();
    config.speed = spinBox_speed->value();
    config.colorOrder = colorOrder >= 0 ? colorOrder : m_deviceConfig.colorOrder;
    config.leds = spinBox_led->value();
    return config;
}

void orva::applyConfigReply()
{
    Orva::Config config;
    if (!Orva::decodeConfigReply(ioBuffer, &config)) {
        log(Orva::incompleteReplyText(ioBuffer.size()));
        return;
    }
    m_deviceConfig = config;

    loadingConfig = true;
    comboBox_program->setCurrentIndex(config.program);
    loadingConfig = false;
    fixedColor.setRed(config.red);
    fixedColor.setGreen(config.green);
    fixedColor.setBlue(config.blue);
    spinBox_brightness->setValue(config.brightness);
    spinBox_speed->setValue(config.speed);
    comboBox_color->setCurrentIndex(config.colorOrder);
    spinBox_led->setValue(config.leds);
}

void orva::setConnectedState(bool connected)
{
    comboBox_port->setEnabled(!connected);
    comboBox_speed->setEnabled(!connected);
    comboBox_program->setEnabled(connected);
    comboBox_color->setEnabled(connected);
    spinBox_brightness->setEnabled(connected);
    spinBox_speed->setEnabled(connected);
    spinBox_led->setEnabled(connected);
    pushButton_connect->setText(connected ? tr("Disconnect") : tr("Connect"));
    pushButton_test->setEnabled(connected);
    pushButton_save->setEnabled(connected);
    pushButton_run->setEnabled(connected);
}

// Port objects of earlier attempts are closed, and no click reaches the
// window during an exchange (see m_heldInput), so none of them is in use.
void orva::releaseEarlierPorts()
{
    qDeleteAll(findChildren<QSerialPort *>(QString(), Qt::FindDirectChildrenOnly));
    serialPort = nullptr;
}

// An unplugged adapter or a line that hangs up leaves the port failing every
// read; the toolkit would report that without end and keep the window busy.
// Close the port (the user still disconnects with the button) and say why;
// later commands fail with the usual time-outs.
void orva::closeFailedPort(QSerialPort *port, int error)
{
    if (port != serialPort || !port->isOpen() || !Orva::isLineLost(error))
        return;
    log(tr("\nLost the connection to ORVA @ %1: %2!")
                .arg(comboBox_port->currentData().toString())
                .arg(Orva::lineLostText()));
    port->close();
}

void orva::on_pushButton_connect_clicked(bool checked)
{
    if (waitsItsTurn([this, checked] { on_pushButton_connect_clicked(checked); }))
        return;
    if (!checked) {
        log(tr("\nDisconnected from ORVA."));
        setConnectedState(false);
        serialPort->close();
        return;
    }

    releaseEarlierPorts();
    const QString location = comboBox_port->currentData().toString();
    // The log keeps naming the port as the list does.
    serialPort = new QSerialPort(Orva::openingPath(location), this);
    if (!serialPort->open(QIODevice::ReadWrite)) {
        log(tr("\nCould not connect to ORVA @ %1: %2!")
                    .arg(location)
                    .arg(serialPort->errorString()));
        const QString hint = Orva::openFailureHint(location, serialPort->error());
        if (!hint.isEmpty())
            log(hint);
        pushButton_connect->setChecked(false);
        return;
    }
    // Queued: the error may come up inside a blocking wait of an exchange.
    QSerialPort *port = serialPort;
    connect(
            port, &QSerialPort::errorOccurred, port,
            [this, port](QSerialPort::SerialPortError error) { closeFailedPort(port, error); },
            Qt::QueuedConnection);
    Orva::setUpPort(*serialPort, comboBox_speed->currentText().toInt());
    const qint32 baudRate = serialPort->baudRate(QSerialPort::AllDirections);

    log(tr("\nConnected to ORVA @ %1 with %2 baud.").arg(location).arg(baudRate));
    setConnectedState(true);
    sendOrWarn(Orva::GET_CFG, tr("ORVA-Command \"GET_CFG\" failed!"));
}

// What the user did during the exchange happens after it and after its
// failure box, as if done then: a click on a button disabled meanwhile does
// nothing. Input made while the exchange waited for the reply is taken
// right after it, before a box, whose own event loop would drop it.
void orva::sendOrWarn(Orva::CommandCode cmd, const QString &failure)
{
    m_heldInput.begin();
    const bool replied = sendCMD(cmd);
    m_heldInput.processEvents();
    if (!replied)
        QMessageBox::warning(this, title(), failure, QMessageBox::Ok);
    m_heldInput.end();
    m_heldInput.deliver();
}

// An action that reaches the window while an exchange or its box is under
// way, by whatever way (a queued click(), an accessibility tool's press, a
// shortcut), waits for its turn instead of running inside them.
bool orva::waitsItsTurn(std::function<void()> action)
{
    if (!m_heldInput.isHolding())
        return false;
    m_heldInput.defer(std::move(action));
    return true;
}

void orva::on_pushButton_test_clicked()
{
    if (waitsItsTurn([this] { on_pushButton_test_clicked(); }))
        return;
    sendOrWarn(Orva::SET_CFG, tr("ORVA-Command \"SET_CFG\" failed!"));
}

void orva::on_pushButton_save_clicked()
{
    if (waitsItsTurn([this] { on_pushButton_save_clicked(); }))
        return;
    sendOrWarn(Orva::SET_EPM, tr("ORVA-Command \"SET_EPM\" failed!"));
}

void orva::on_pushButton_run_clicked()
{
    if (waitsItsTurn([this] { on_pushButton_run_clicked(); }))
        return;
    sendOrWarn(Orva::GET_EPM, tr("ORVA-Command \"GET_EPM\" failed!"));
}

void orva::on_comboBox_program_activated(int index)
{
    if (waitsItsTurn([this, index] { on_comboBox_program_activated(index); }))
        return;
    if (index != 1 || loadingConfig)
        return;
    const QColor chosen = QColorDialog::getColor(fixedColor, this, QString());
    // Cancel gives an invalid colour: keep the one the user had.
    if (chosen.isValid())
        fixedColor = chosen;
}

void orva::keyPressEvent(QKeyEvent *ke)
{
    const int key = ke->key();
    if ((key == Qt::Key_Escape || key == Qt::Key_F1) && waitsItsTurn([this, key] {
            QKeyEvent later(QEvent::KeyPress, key, Qt::NoModifier);
            keyPressEvent(&later);
        }))
        return;
    switch (key) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_F1:
        QMessageBox::information(this, title(),
                                 tr("Version\t: %1\nLanguage\t: %2\nContact\t: %3")
                                         .arg(QLatin1String(appVersion))
                                         .arg(QLocale::system().name())
                                         .arg(QStringLiteral(ORVA_CONTACT)),
                                 QMessageBox::Ok);
        break;
    default:
        break;
    }
    QMainWindow::keyPressEvent(ke);
}

void orva::closeEvent(QCloseEvent *ce)
{
    if (waitsItsTurn([this] { close(); })) {
        ce->ignore();
        return;
    }
    if (pushButton_connect->isChecked())
        on_pushButton_connect_clicked(false);
    ce->accept();
}
