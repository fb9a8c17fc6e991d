// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVA_H
#define ORVA_H

#include <QByteArray>
#include <QColor>
#include <QMainWindow>
#include <QTranslator>

#include <functional>

#include "inputhold.h"
#include "orvaprotocol.h"
#include "serialports.h"
#include "ui_orva.h"

class QSerialPort;

class orva : public QMainWindow, private Ui::orva
{
    Q_OBJECT

public:
    explicit orva(QWidget *parent = nullptr);
    // Takes the given port list instead of asking the system.
    explicit orva(const Orva::SerialPortList &ports, QWidget *parent = nullptr);
    ~orva() override;

    int portCount = 0;

private:
    bool loadingConfig = false;
    QTranslator appTranslator;
    QSerialPort *serialPort = nullptr;
    QByteArray ioBuffer;
    QColor fixedColor;

    // The record of the last applied GET_CFG reply: a program or colour order
    // that no entry of its combo box stands for goes back to the device as it came.
    Orva::Config m_deviceConfig;
    // What the user does during an exchange's event pass waits here and
    // reaches the window once the exchange has ended, in order.
    InputHold m_heldInput{ this };

    void setAccessibleNames();
    Orva::Config configFromControls() const;
    void applyConfigReply();
    void setConnectedState(bool connected);
    void releaseEarlierPorts();
    void closeFailedPort(QSerialPort *port, int error);
    void sendOrWarn(Orva::CommandCode cmd, const QString &failure);
    bool waitsItsTurn(std::function<void()> action);

private slots:
    QString toFormatedHex(QByteArray str_i);
    void log(QString message);
    bool sendCMD(int cmd);
    void on_pushButton_connect_clicked(bool checked);
    void on_pushButton_test_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_run_clicked();
    void on_comboBox_program_activated(int index);
    void keyPressEvent(QKeyEvent *ke) override;
    void closeEvent(QCloseEvent *ce) override;
};

// Sizes in logical pixels and sharp pictures on dense screens, as Qt 6 does
// by default. Call before the application object exists.
void setUpHighDpi();

// Where a window of `window` size goes to sit in the middle of `screen`.
QPoint centredPosition(const QSize &screen, const QSize &window);

#endif // ORVA_H
