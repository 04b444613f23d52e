#pragma once
// Termination requests (SIGTERM, SIGINT) taken as the user's close, so that the settings and
// the queued log lines are kept. The signal handler only writes a byte to a socket; the event
// loop reads it and runs the request on the main thread.
//
// Nobody may be there to answer a box: each request first answers the boxes and dialogs that
// are open (AnswerOpenDialogs), then starts the close unless one is already under way. The
// request is remembered until the process ends: every box or dialog shown after it, the ones the
// close itself raises included, is answered the same way as soon as it is up, so one request
// always ends the program.
//
// One object at a time. Once taken over, the signals stay taken for the rest of the process: a
// request while no object listens (the shutdown is already under way) is dropped.

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace tv {

// How a request answers a box: with its default button, as Return would, or as Escape would,
// which declines what the box offers.
enum class TUnattendedAnswer { Default, Escape };

class TTerminationRequests {
 public:
  explicit TTerminationRequests(std::function<void()> onRequest);
  ~TTerminationRequests();
  TTerminationRequests(const TTerminationRequests&) = delete;
  TTerminationRequests& operator=(const TTerminationRequests&) = delete;

  // False when the signals could not be taken over (they then end the process at once).
  bool Installed() const { return notifier_ != nullptr; }

  // The answer every box gets from a request, those open when it comes and those shown after it;
  // the default button at first. Escape while the start-up runs: the user has not seen the
  // window, and an offer declined (a newer cluster list, a download) leaves their settings as
  // they are.
  void SetAnswer(TUnattendedAnswer answer);

  // A request has come. True from the moment it is taken, while the close it starts waits in the
  // event queue.
  bool Requested() const { return requested_; }

 private:
  void Request();

  std::function<void()> onRequest_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool closing_ = false;
  bool requested_ = false;
};

// Answers every open modal box and dialog, innermost first, as an unattended user would: a
// message box with its default button, or else with the answer Escape gives it ("No", "OK");
// any other dialog is cancelled. `answer` Escape gives every message box its Escape answer.
void AnswerOpenDialogs(TUnattendedAnswer answer = TUnattendedAnswer::Default);

}  // namespace tv
