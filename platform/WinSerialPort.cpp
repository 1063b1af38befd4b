/*
 * Runs a serial port on the Win32 communications API with overlapped I/O, and lists the ports the
 * system knows. One read is always pending while the port is open, and its event reaches
 * ReadCompleted through a QWinEventNotifier. The bytes gathered there go to FReader, whose
 * callback emits BufferReceived. Written blocks wait in FWriteQueue: only the front block is in
 * flight, and WriteCompleted pops it and starts the next. A failure on an open port closes it and
 * goes through Fail, which stores the text in FError and emits ErrorOccurred.
 */
#include "platform/WinSerialPort.h"

#include <windows.h>
// after windows.h
#include <setupapi.h>
#include <QWinEventNotifier>
#include <algorithm>

#include "platform/PortNames.h"
#include "platform/PortPath.h"

namespace {

const char kDefaultPortName[] = "COM1";
// The most one ReadQueued call takes, and the size of TIo::ReadBuffer. More waiting bytes are
// taken by the loop in StartRead, 4096 at a time.
constexpr DWORD kReadChunk = 4096;

// The system's message text for a Win32 error code, as used for every FError built here.
QString SystemError(DWORD code) {
  return qt_error_string(static_cast<int>(code));
}

// Parity None, and any value not listed, maps to NOPARITY. Whether the driver checks parity at all
// is set separately through fParity in ApplyLineSettings.
BYTE ToDcb(TLineSettings::TParity p) {
  switch (p) {
    case TLineSettings::TParity::Odd:
      return ODDPARITY;
    case TLineSettings::TParity::Even:
      return EVENPARITY;
    case TLineSettings::TParity::Mark:
      return MARKPARITY;
    case TLineSettings::TParity::Space:
      return SPACEPARITY;
    default:
      return NOPARITY;
  }
}

// OneAndHalf and Two have their own constants; every other value gives one stop bit.
BYTE ToDcb(TLineSettings::TStopBits s) {
  switch (s) {
    case TLineSettings::TStopBits::OneAndHalf:
      return ONE5STOPBITS;
    case TLineSettings::TStopBits::Two:
      return TWOSTOPBITS;
    default:
      return ONESTOPBIT;
  }
}

}  // namespace

// ReadPending and WritePending say that the system still owns that direction's OVERLAPPED block
// and its buffer: ReadBuffer, or the front block of FWriteQueue. Close waits for these operations
// to end before it closes the handle.
struct TWinSerialPort::TIo {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  OVERLAPPED ReadOv{};
  OVERLAPPED WriteOv{};
  bool ReadPending = false;
  bool WritePending = false;
  char ReadBuffer[kReadChunk];

  TIo() {
    // Manual-reset events that start unsignalled. A completed operation leaves its event set until
    // the next ReadFile or WriteFile on the same OVERLAPPED resets it.
    ReadOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WriteOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  // Runs after TWinSerialPort's destructor has deleted the notifiers, so nothing still waits on
  // these events when they are closed.
  ~TIo() {
    CloseHandle(ReadOv.hEvent);
    CloseHandle(WriteOv.hEvent);
  }
};

QString TWinSerialPort::DevicePath(const QString& name) {
  return SerialPortPath(name);
}

// Both notifiers start disabled because no operation exists yet whose event they could report.
// Open enables the read notifier, and StartWrite enables the write notifier.
TWinSerialPort::TWinSerialPort(QObject* parent)
    : TSerialPort(parent),
      FIo(std::make_unique<TIo>()),
      FReader([this](const TByteArray& buffer) { emit BufferReceived(buffer); }),
      FName(kDefaultPortName) {
  FReadNotifier = new QWinEventNotifier(FIo->ReadOv.hEvent, this);
  FWriteNotifier = new QWinEventNotifier(FIo->WriteOv.hEvent, this);
  FReadNotifier->setEnabled(false);
  FWriteNotifier->setEnabled(false);
  connect(FReadNotifier, &QWinEventNotifier::activated, this, [this] { ReadCompleted(); });
  connect(FWriteNotifier, &QWinEventNotifier::activated, this, [this] { WriteCompleted(); });
}

TWinSerialPort::~TWinSerialPort() {
  // From here on no signal leaves the half-destroyed object, even if closing reports something.
  blockSignals(true);
  Close();
  // The notifiers wait on the events: gone before the events are closed.
  delete FReadNotifier;
  delete FWriteNotifier;
}

bool TWinSerialPort::IsOpen() const {
  return FIo->Handle != INVALID_HANDLE_VALUE;
}

// Order matters here. The handle is opened exclusively (share mode 0). The line settings and
// time-outs are applied, then the queues are purged, and only then is the first read started. A
// failure after the handle exists closes it again, and FError is kept across that Close.
bool TWinSerialPort::Open() {
  if (IsOpen()) return true;
  FError.clear();
  FReader.Reset();
  FWriteQueue.clear();
  const QString path = DevicePath(FName);
  HANDLE handle =
      CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    FError = SystemError(GetLastError());
    return false;
  }
  FIo->Handle = handle;
  // No time-outs: a read ends when all it asked for is there (see StartRead).
  COMMTIMEOUTS timeouts{};
  // The line settings are applied first, so their error is the one reported; the time-outs are set
  // only when the settings succeeded.
  bool ok = ApplyLineSettings();
  if (ok && !SetCommTimeouts(handle, &timeouts)) {
    FError = "The time-outs cannot be set: " + SystemError(GetLastError());
    ok = false;
  }
  // Nothing left over from an earlier session reaches the link; bytes that
  // arrive in the same instant belong to no request either.
  PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  // Bytes that the first reads return at once are gathered here and dropped, together with what
  // the purge removed.
  TByteArray early;
  if (ok && !StartRead(early)) ok = false;
  if (!ok) {
    const QString error = FError;
    Close();
    FError = error;
    return false;
  }
  // Enabled only once a read is pending, so the event it watches belongs to that read.
  FReadNotifier->setEnabled(true);
  return true;
}

// On a closed port this only resets the reader and empties the queue.
void TWinSerialPort::Close() {
  FReader.Reset();
  if (IsOpen()) {
    FReadNotifier->setEnabled(false);
    FWriteNotifier->setEnabled(false);
    // A cancelled operation still uses its buffer until it has ended: the
    // read buffer and the queued block stay until then.
    CancelIoEx(FIo->Handle, nullptr);
    DWORD count = 0;
    // Waiting (TRUE) for the cancelled operations means that the system no longer writes into
    // ReadBuffer or reads the front queued block by the time the handle is closed and the queue
    // cleared.
    if (FIo->ReadPending) GetOverlappedResult(FIo->Handle, &FIo->ReadOv, &count, TRUE);
    if (FIo->WritePending) GetOverlappedResult(FIo->Handle, &FIo->WriteOv, &count, TRUE);
    FIo->ReadPending = FIo->WritePending = false;
    CloseHandle(FIo->Handle);
    FIo->Handle = INVALID_HANDLE_VALUE;
  }
  FWriteQueue.clear();
}

// When the port is open, it is reopened on the new name. If that fails, the failure goes out
// through ErrorOccurred and the port stays closed.
void TWinSerialPort::SetPortName(const QString& name) {
  if (name == FName) return;
  FName = name;
  if (IsOpen()) {
    Close();
    if (!Open()) Fail(FError);
  }
}

// The settings are stored even on a closed port; Open applies them. If they fail on an open port,
// the failure is reported, but the port stays open with its earlier line state.
void TWinSerialPort::SetLineSettings(const TLineSettings& settings) {
  FSettings = settings;
  if (IsOpen() && !ApplyLineSettings()) Fail(FError);
}

// Starts from the driver's current DCB, so every field not set here keeps its value. BaudRate and
// DataBits are copied unchecked: a value SetCommState rejects ends in the error below.
bool TWinSerialPort::ApplyLineSettings() {
  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  if (!GetCommState(FIo->Handle, &dcb)) {
    FError = "The line settings cannot be read: " + SystemError(GetLastError());
    return false;
  }
  // Hardware flow control uses CTS for output and RTS handshaking; Software uses XON/XOFF in both
  // directions; any other value uses neither. DTR is held off in every case.
  const bool hardware = FSettings.FlowControl == TLineSettings::TFlowControl::Hardware;
  const bool software = FSettings.FlowControl == TLineSettings::TFlowControl::Software;
  dcb.BaudRate = static_cast<DWORD>(FSettings.BaudRate);
  dcb.ByteSize = static_cast<BYTE>(FSettings.DataBits);
  dcb.Parity = ToDcb(FSettings.Parity);
  dcb.StopBits = ToDcb(FSettings.StopBits);
  dcb.fBinary = TRUE;
  dcb.fParity = FSettings.Parity != TLineSettings::TParity::None;
  dcb.fOutxCtsFlow = hardware;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
  dcb.fOutX = software;
  dcb.fInX = software;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;  // a framing error must not stop every later read
  if (!SetCommState(FIo->Handle, &dcb)) {
    FError = "The line settings cannot be set: " + SystemError(GetLastError());
    return false;
  }
  return true;
}

// Each read that completes at once adds its byte and whatever ReadQueued drains, then a new read
// is issued. Example: with 5 bytes waiting, the first ReadFile returns 1 byte, ReadQueued takes
// the other 4, and the next ReadFile stays pending.
bool TWinSerialPort::StartRead(TByteArray& received) {
  // The pending read asks for one byte, so it ends with the first byte on the
  // line (the system's "return at once when anything is there" time-outs are
  // not kept by every implementation); what came with it is then taken as it is.
  for (;;) {
    DWORD count = 0;
    // The byte lands in ReadBuffer[0] and is copied out before ReadQueued reuses the same buffer.
    if (!ReadFile(FIo->Handle, FIo->ReadBuffer, 1, &count, &FIo->ReadOv)) {
      const DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        FIo->ReadPending = true;
        return true;
      }
      FError = SystemError(error);
      return false;
    }
    // Done at once; nothing at all means the line hung up.
    if (count == 0) {
      FError = SystemError(ERROR_HANDLE_EOF);
      return false;
    }
    received.push_back(static_cast<std::uint8_t>(FIo->ReadBuffer[0]));
    if (!ReadQueued(received)) return false;
  }
}

// ClearCommError supplies the count of bytes waiting in the input queue. The line errors it
// reports, and clears, are ignored.
bool TWinSerialPort::ReadQueued(TByteArray& received) {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(FIo->Handle, &errors, &status)) {
    FError = SystemError(GetLastError());
    return false;
  }
  const DWORD size = std::min<DWORD>(status.cbInQue, kReadChunk);
  if (size == 0) return true;
  DWORD count = 0;
  // Uses ReadOv only when no read is pending: its callers are StartRead after an immediate
  // completion, and ReadCompleted after clearing ReadPending.
  if (!ReadFile(FIo->Handle, FIo->ReadBuffer, size, &count, &FIo->ReadOv)) {
    // The bytes are there already: this wait is short.
    if (GetLastError() != ERROR_IO_PENDING ||
        !GetOverlappedResult(FIo->Handle, &FIo->ReadOv, &count, TRUE)) {
      FError = SystemError(GetLastError());
      return false;
    }
  }
  received.insert(received.end(), FIo->ReadBuffer, FIo->ReadBuffer + count);
  return true;
}

// Called through the read notifier. The guard drops activations that arrive after Close, or when
// no read is outstanding.
void TWinSerialPort::ReadCompleted() {
  if (!IsOpen() || !FIo->ReadPending) return;
  DWORD count = 0;
  if (!GetOverlappedResult(FIo->Handle, &FIo->ReadOv, &count, FALSE)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return;  // woken for an earlier read
    FIo->ReadPending = false;
    Lost(error);
    return;
  }
  FIo->ReadPending = false;
  // The completed read's byte comes first, then what is queued behind it. Re-arming through
  // StartRead may add more, and everything goes to FReader in one Feed.
  TByteArray received(FIo->ReadBuffer, FIo->ReadBuffer + count);
  if (!ReadQueued(received) || !StartRead(received)) {
    const QString error = FError;
    Close();
    Fail(error);
    return;
  }
  // Feed runs only after a new read is pending. On a failure, the bytes gathered in this call are
  // dropped with the port.
  FReader.Feed(received);
}

// Returns false only on a closed port or when starting the write fails. In that case the whole
// queue is cleared, FError is set and the port stays open. With a write in flight, the block just
// waits its turn.
bool TWinSerialPort::Write(const TByteArray& bytes) {
  if (!IsOpen()) return false;
  if (bytes.empty()) return true;
  FWriteQueue.push_back(bytes);
  if (FIo->WritePending) return true;
  if (StartWrite()) return true;
  FWriteQueue.clear();
  return false;
}

// Blocks that complete at once are popped and the loop goes on. The first block that stays pending
// arms the write notifier and leaves the block at the front until WriteCompleted.
bool TWinSerialPort::StartWrite() {
  while (!FWriteQueue.empty()) {
    const TByteArray& bytes = FWriteQueue.front();
    DWORD count = 0;
    if (WriteFile(FIo->Handle, bytes.data(), static_cast<DWORD>(bytes.size()), &count,
                  &FIo->WriteOv)) {
      FWriteQueue.pop_front();
      continue;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      FError = SystemError(error);
      return false;
    }
    FIo->WritePending = true;
    FWriteNotifier->setEnabled(true);
    return true;
  }
  // All written: the event stays set, so nobody may wait on it now.
  FWriteNotifier->setEnabled(false);
  ResetEvent(FIo->WriteOv.hEvent);
  return true;
}

// The front block is the one that just completed; it is popped before the next block is started.
void TWinSerialPort::WriteCompleted() {
  if (!IsOpen() || !FIo->WritePending) return;
  DWORD count = 0;
  if (!GetOverlappedResult(FIo->Handle, &FIo->WriteOv, &count, FALSE)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return;
    FIo->WritePending = false;
    Lost(error);
    return;
  }
  FIo->WritePending = false;
  if (!FWriteQueue.empty()) FWriteQueue.pop_front();
  if (!StartWrite()) {
    const QString error = FError;
    Close();
    Fail(error);
  }
}

// Close comes first, so the port is already closed when ErrorOccurred reaches receivers.
void TWinSerialPort::Lost(unsigned long code) {
  Close();
  Fail(SystemError(code));
}

// Only records and signals the error; callers close the port themselves when the error ends the
// session.
void TWinSerialPort::Fail(const QString& error) {
  FError = error;
  emit ErrorOccurred(error);
}

namespace {

// The name Device Manager gives each serial port's adapter ("USB Serial
// Port"), by port name; the devices of the class Ports that are present.
QHash<QString, QString> AdapterNames() {
  static const GUID kPortsClass = {
      0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
  QHash<QString, QString> names;
  // Only devices that are present; no list means an empty map.
  const HDEVINFO devices = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  // SetupDiEnumDeviceInfo fails past the last device, which ends the loop.
  for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    const HKEY key =
        SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t port[64] = {};
    // One wide character less than the buffer, so the zero-filled last element always terminates
    // the text, even when the value fills the rest.
    DWORD size = sizeof(port) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) continue;
    wchar_t text[256] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_DEVICEDESC, nullptr,
                                           reinterpret_cast<BYTE*>(text),
                                           sizeof(text) - sizeof(wchar_t), nullptr))
      continue;
    const QString name = QString::fromWCharArray(port).trimmed();
    // A later device with the same trimmed port name replaces the earlier description.
    if (!name.isEmpty()) names.insert(name, QString::fromWCharArray(text).trimmed());
  }
  SetupDiDestroyDeviceInfoList(devices);
  return names;
}

}  // namespace

TSystemPortLister::TSystemPortLister(TRoot root, QString key) : FRoot(root), FKey(std::move(key)) {}

// A missing key gives an empty list, while any other failure to open or enumerate gives nullopt.
// The names are trimmed, with empty names dropped, duplicates removed and the list sorted by
// SortPortNames.
std::optional<QStringList> TSystemPortLister::ListPorts() {
  HKEY key = nullptr;
  const LONG opened =
      RegOpenKeyExW(FRoot == TRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                    reinterpret_cast<const wchar_t*>(FKey.utf16()), 0, KEY_QUERY_VALUE, &key);
  // The system makes the key with its first serial port.
  if (opened == ERROR_FILE_NOT_FOUND) return QStringList();
  if (opened != ERROR_SUCCESS) return std::nullopt;
  QStringList names;
  bool ok = true;
  for (DWORD i = 0;; ++i) {
    wchar_t valueName[256];
    // nameLength counts characters and dataSize counts bytes; both are set again for each value
    // because RegEnumValueW overwrites them.
    DWORD nameLength = 256;
    wchar_t data[256];
    DWORD dataSize = sizeof(data);
    DWORD type = 0;
    const LONG r = RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type,
                                 reinterpret_cast<BYTE*>(data), &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_MORE_DATA) continue;  // no port has such a long name
    if (r != ERROR_SUCCESS) {
      ok = false;
      break;
    }
    if (type != REG_SZ) continue;
    // The byte count becomes a character count; the terminating zeros that REG_SZ data usually
    // carries are chopped off next.
    QString name = QString::fromWCharArray(data, static_cast<int>(dataSize / sizeof(wchar_t)));
    while (name.endsWith(QChar(0))) name.chop(1);
    name = name.trimmed();
    if (!name.isEmpty()) names << name;
  }
  RegCloseKey(key);
  if (!ok) return std::nullopt;
  names.removeDuplicates();
  SortPortNames(names);
  // A device scan costs more than the list: only when the ports changed.
  if (names != FListed && FRoot == TRoot::LocalMachine) FDescriptions = AdapterNames();
  FListed = names;
  return names;
}
