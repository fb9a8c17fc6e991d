// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>

#include "orva.h"

// The window on a screen of twice the density (QT_SCALE_FACTOR=2 in the
// test's environment): laid out in logical pixels, its pictures drawn for it.
class tst_HighDpi : public QObject
{
    Q_OBJECT

private slots:
    void logicalSize();
    void buttonPictures_data();
    void buttonPictures();

private:
    orva m_window{ Orva::SerialPortList{ { "ttyUSB0", "/dev/ttyUSB0", "FTDI" } } };
};

void tst_HighDpi::logicalSize()
{
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    QCOMPARE(m_window.devicePixelRatioF(), 2.0);
    QCOMPARE(m_window.size(), QSize(512, 478));
}

void tst_HighDpi::buttonPictures_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("checked");
    QTest::newRow("disconnected") << "pushButton_connect" << false;
    QTest::newRow("connected") << "pushButton_connect" << true;
    QTest::newRow("test") << "pushButton_test" << false;
    QTest::newRow("save") << "pushButton_save" << false;
    QTest::newRow("run") << "pushButton_run" << false;
}

void tst_HighDpi::buttonPictures()
{
    QFETCH(QString, button);
    QFETCH(bool, checked);
    const QIcon icon = m_window.findChild<QPushButton *>(button)->icon();
    const QPixmap pixmap
            = icon.pixmap(QSize(16, 16), QIcon::Normal, checked ? QIcon::On : QIcon::Off);
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    QCOMPARE(pixmap.size(), QSize(32, 32));
    // Drawn at 32 px, not the 16 px picture blown up: no 2 x 2 block all alike.
    const QImage image = pixmap.toImage();
    bool finerThanHalf = false;
    for (int y = 0; y < 32 && !finerThanHalf; y += 2)
        for (int x = 0; x < 32 && !finerThanHalf; x += 2)
            finerThanHalf = image.pixel(x, y) != image.pixel(x + 1, y)
                    || image.pixel(x, y) != image.pixel(x, y + 1);
    QVERIFY(finerThanHalf);
}

int main(int argc, char *argv[])
{
    setUpHighDpi();
    QApplication app(argc, argv);
    tst_HighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
