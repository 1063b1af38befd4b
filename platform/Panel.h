#pragma once
// A panel with a caption, such as the status bar's text panels. Its caption
// is a value the program sets, so translation leaves it alone (the inner
// label has no name). A caption wider than the panel is cut with "…" and
// shown whole in the tooltip.

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent = nullptr) : QFrame(parent), FLabel(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(FLabel);
    // The label never asks for the whole caption's width: the panel decides.
    FLabel->setMinimumWidth(1);
  }
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption) {
    FCaption = caption;
    ShowCaption();
  }
  // The text shown, cut to the panel's width.
  QString ShownText() const { return FLabel->text(); }
  void SetAlignment(Qt::Alignment alignment) { FLabel->setAlignment(alignment); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    ShowCaption();
  }

 private:
  void ShowCaption() {
    const QMargins margins = layout()->contentsMargins();
    const int room = contentsRect().width() - margins.left() - margins.right();
    const QString shown = FLabel->fontMetrics().elidedText(FCaption, Qt::ElideRight, room);
    FLabel->setText(shown);
    const QString tip = shown == FCaption ? QString() : FCaption;
    setToolTip(tip);
    FLabel->setToolTip(tip);
  }

  QLabel* FLabel;
  QString FCaption;
};
