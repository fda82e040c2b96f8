// The 指定类型 dialog: one check box per type group, 全部文件类型 first.
#pragma once

#include <QDialog>
#include <vector>

#include "app/shell/type_groups.h"

class QCheckBox;

namespace app {

class TypeFilterDialog : public QDialog {
  Q_OBJECT

 public:
  // The boxes start from sel (全部文件类型 ticked when it is empty).
  TypeFilterDialog(const TypeSelection& sel, QWidget* owner);

  // The choice the boxes show now: empty when 全部文件类型 or nothing is ticked.
  TypeSelection selection() const;

 private:
  void onToggled(int group, bool on);

  std::vector<QCheckBox*> boxes_;
};

}  // namespace app
