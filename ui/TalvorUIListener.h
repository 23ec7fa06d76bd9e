#ifndef UI_TALVORUILISTENER_H_
#define UI_TALVORUILISTENER_H_

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TalvorPlayerVideoCodec;

// Listener objects: a control that reports to its owner holds a listener
// rather than the owner, and calls the owner through the listener's delegate.
// Every delegate message is optional: the defaults do nothing. A listener does
// not own its delegate; the delegate outlives it (it is the listener's creator
// or, for TalvorUI, process-wide).

class TalvorLabelObjectDelegate {
 public:
  virtual ~TalvorLabelObjectDelegate() = default;
  // A label was clicked; `tag` is the label's tag.
  virtual void selected(int64_t tag) { (void)tag; }
};

class TalvorComboboxViewObjectDelegate {
 public:
  virtual ~TalvorComboboxViewObjectDelegate() = default;
  // The list asks for the entries it shows.
  virtual QStringList willSelected() { return {}; }
  // A row was chosen.
  virtual void selected(int64_t index) { (void)index; }
  // The list background was clicked.
  virtual void noSelected() {}
};

class TalvorTabViewItemObjectDelegate {
 public:
  virtual ~TalvorTabViewItemObjectDelegate() = default;
  virtual void willSelected(int64_t tag) { (void)tag; }
};

class TalvorUIObjectDelegate {
 public:
  virtual ~TalvorUIObjectDelegate() = default;
  // The open combo box has dealt with a click; forget it.
  virtual void doClose() {}
};

class MainViewControllerObjectDelegate {
 public:
  virtual ~MainViewControllerObjectDelegate() = default;
  // The main screen hands over the player's decoder catalogue.
  virtual void willSetCodec(const std::vector<std::shared_ptr<TalvorPlayerVideoCodec>>& codecs) {
    (void)codecs;
  }
};

// A listener only carries its delegate.
template <typename Delegate>
class TalvorObjectListener {
 public:
  Delegate* delegate() const { return delegate_; }
  void setDelegate(Delegate* delegate) { delegate_ = delegate; }

 private:
  Delegate* delegate_ = nullptr;
};

class TalvorLabelObjectListener : public TalvorObjectListener<TalvorLabelObjectDelegate> {};
class TalvorComboboxViewObjectListener
    : public TalvorObjectListener<TalvorComboboxViewObjectDelegate> {};
class TalvorTabViewItemObjectListener
    : public TalvorObjectListener<TalvorTabViewItemObjectDelegate> {};
class TalvorUIObjectListener : public TalvorObjectListener<TalvorUIObjectDelegate> {};
class MainViewControllerObjectListener
    : public TalvorObjectListener<MainViewControllerObjectDelegate> {};

#endif  // UI_TALVORUILISTENER_H_
