#pragma once
// Records what the program would show and answers from a script.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageService.h"

class TFakeMessageService : public TMessageService {
 public:
  void ShowMessage(const std::string& text) override {
    Messages.push_back(text);
    if (OnMessage) OnMessage();
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    Questions.push_back(caption + "|" + text);
    if (!YesNoAnswers.empty()) {
      const bool answer = YesNoAnswers.front();
      YesNoAnswers.pop_front();
      return answer;
    }
    return YesNoAnswer;
  }
  // Each three-way question takes the next scripted answer; without one,
  // the user discards.
  TAnswer AskYesNoCancel(const std::string& caption, const std::string& text) override {
    Choices.push_back(caption + "|" + text);
    if (ChoiceAnswers.empty()) return TAnswer::No;
    const TAnswer answer = ChoiceAnswers.front();
    ChoiceAnswers.pop_front();
    return answer;
  }
  // The three-way question with its buttons' captions: recorded as
  // AskYesNoCancel records it, the captions in ChoiceButtons.
  TAnswer AskChoice(const std::string& caption, const std::string& text,
                    const TChoiceButtons& buttons) override {
    ChoiceButtons.push_back({buttons.Yes, buttons.No, buttons.Cancel});
    return AskYesNoCancel(caption, text);
  }
  std::optional<QString> OpenFileName(const TFileDialogOptions& options) override {
    return Answer(options);
  }
  std::optional<QString> SaveFileName(const TFileDialogOptions& options) override {
    return Answer(options);
  }

  std::vector<std::string> Messages;
  std::function<void()> OnMessage;
  std::vector<std::string> Questions;
  std::vector<TFileDialogOptions> Dialogs;
  bool YesNoAnswer = true;
  std::deque<bool> YesNoAnswers;  // taken one by one before YesNoAnswer
  std::vector<std::string> Choices;
  std::deque<TAnswer> ChoiceAnswers;
  std::vector<std::vector<std::string>> ChoiceButtons;  // Yes, No, Cancel of each
  std::deque<QString> FileAnswers;  // none left, or an empty name: the user cancels

 private:
  std::optional<QString> Answer(const TFileDialogOptions& options) {
    Dialogs.push_back(options);
    if (FileAnswers.empty()) return std::nullopt;
    const QString answer = FileAnswers.front();
    FileAnswers.pop_front();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
  }
};
