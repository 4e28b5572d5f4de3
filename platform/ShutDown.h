// Powering the computer off after a conversion. The desktop program asks
// systemd-logind over the system D-Bus (org.freedesktop.login1.Manager.PowerOff,
// interactive, so that polkit may ask the user), and runs `systemctl poweroff`
// only when logind cannot be reached. Behind IShutDown so that tests and
// scripted runs record the request instead of powering anything off.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class IShutDown {
 public:
  virtual ~IShutDown();
  // True when the system accepted the request. False when it was refused or
  // could not be made, with a sentence saying why in *reason (when given).
  virtual bool PowerOff(QString* reason) = 0;
};

// The real one: logind over D-Bus, then `systemctl poweroff`. When the
// environment variable FRAMVESTA_POWER_OFF_LOG names a file, each request is
// appended to that file as one line instead (for runs of the real window
// under a test script).
std::unique_ptr<IShutDown> CreateSystemShutDown();

// What one way of asking for power-off answered. A refusal (no permission, an
// inhibitor lock) is final; an unavailable way lets the next one try.
enum class EPowerOffAnswer { Accepted, Refused, Unavailable };

struct SPowerOffWay {
  QString name;  // shown in front of its reason, e.g. "logind"
  std::function<EPowerOffAnswer(QString* why)> ask;
};

// Asks each way in turn until one accepts or refuses.
class CSystemShutDown : public IShutDown {
 public:
  explicit CSystemShutDown(std::vector<SPowerOffWay> ways);
  bool PowerOff(QString* reason) override;

 private:
  std::vector<SPowerOffWay> ways_;
};

// The two ways of the system and how a logind error reply is read.
EPowerOffAnswer AskLogindPowerOff(QString* why);
EPowerOffAnswer AskSystemctlPowerOff(QString* why);
EPowerOffAnswer ClassifyLogindError(const QString& errorName);

// Test double: counts the requests and gives the answer it was set to.
class CRecordingShutDown : public IShutDown {
 public:
  explicit CRecordingShutDown(bool accept = true, QString refusal = QString());
  bool PowerOff(QString* reason) override;
  void SetAnswer(bool accept, QString refusal = QString());
  int Requests() const { return requests_; }

 private:
  bool accept_;
  QString refusal_;
  int requests_ = 0;
};
