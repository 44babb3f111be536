// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's device menu (the output devices, found at start-up and whenever it opens,
// and the MIDI clock) and its status line, which tells how the playing device answers.
#include "ui/los.h"

#include "engine/MidiDevice.h"
#include "engine/Transport.h"
#include "platform/core/WindowRegistry.h"
#include "ui/PlatformText.h"
#include "ui/StatusLabel.h"

#include <QMenu>

void TMainForm::setMenuItem(int Index, bool Flag, const std::string& Caption) {
    if (Index < 0 || Index >= static_cast<int>(DeviceItems.size())) {
        return;
    }
    QAction* item = DeviceItems[static_cast<size_t>(Index)];
    item->setVisible(Flag);
    item->setEnabled(Flag);
    // A device name may hold '&', which would otherwise mark an access key.
    item->setText(PlatformText(Caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

MMRESULT TMainForm::addDevice(int i) {
    const MMRESULT result = Devices->AddAndOpen();
    if (i >= static_cast<int>(DeviceItems.size())) {
        auto* item = new QAction(DeviceMenu);
        DeviceMenu->insertAction(DeviceSeparator, item);
        item->setObjectName(QStringLiteral("El%1").arg(i + 1));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, i] { selectDevice(i); });
        DeviceItems.push_back(item);
    }
    setMenuItem(i, true, Devices->Device(i)->Name);
    return result;
}

void TMainForm::DeviceMenuShow() {
    if (!Devices) {
        return;
    }
    const int count = midiOutRescan();
    // New ports take the numbers after the last device, so the items keep their order.
    for (int i = static_cast<int>(Devices->MidiDevices.size()); i < count; ++i) {
        addDevice(i);
    }
    Devices->DeviceCount = static_cast<uint16_t>(Devices->MidiDevices.size());
}

void TMainForm::setDeviceCheckMark(int k) {
    for (size_t i = 0; i < DeviceItems.size(); ++i) {
        DeviceItems[i]->setChecked(static_cast<int>(i) == k);
    }
}

void TMainForm::El1Click() {
    deviceChanging(0);
    setDeviceCheckMark(0);
    const MMRESULT result = Devices->SelectAndReset(0);
    if (Devices->DeviceCount == 0) {
        MidiError->showText([] { return tr("Kein MIDI-Ausgabegerät gefunden"); });
        return;
    }
    ShowResult(result);
}

void TMainForm::El2Click() {
    deviceChanging(1);
    setDeviceCheckMark(1);
    ShowResult(Devices->SelectAndReset(1));
}

void TMainForm::El3Click() { selectDevice(2); }

void TMainForm::selectDevice(int k) {
    deviceChanging(k);
    Devices->CurrentDevice = static_cast<int16_t>(k);
    setDeviceCheckMark(k);
}

void TMainForm::deviceChanging(int k) {
    if (Transport && Devices && k != Devices->CurrentDevice) {
        Transport->MidiClock.DeviceChanging(Devices->Current());
    }
}

void TMainForm::MidiClock1Click() {
    if (Transport) {
        Transport->MidiClock.SetEnabled(MidiClock1->isChecked(), Devices->Current());
    }
}

void TMainForm::ShowResult(MMRESULT code) {
    MidiError->showText([text = PlatformText(MidiResultText(code))] { return translatedPlatformText(text); });
}

void TMainForm::midiStatusChanged(const platform::PostedMessageEvent& status) {
    // Only the device that plays speaks; another one tells its state when it is chosen.
    if (Devices && status.wParam == Devices->CurrentDevice) {
        ShowResult(static_cast<MMRESULT>(status.lParam));
    }
}
