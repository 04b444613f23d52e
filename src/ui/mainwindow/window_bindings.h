#pragma once
// The window's side of the interfaces its dialogs and lists work through: the axis settings of
// the chart pages, the probe parameters the workers read, and the six CSV logs.

#include "ui/axis_scale_pages.h"
#include "ui/log_list.h"
#include "ui/options_grid.h"

namespace tv {

class TMain;
struct TProgramSettings;

class TWindowScalePages final : public IAxisScalePages {
 public:
  explicit TWindowScalePages(TMain& main) : main_(main) {}
  int ActivePage() const override;
  TUserXScale UserXScale(int page) const override;
  void SetUserXScale(int page, const TUserXScale& scale) override;
  bool IsCustomXSpan(int page) const override;
  void ApplyCustomXSpan() override;
  int YFixedMax(int page) const override;
  void SetYFixedMax(int page, int maximum) override;
  bool IsYAutoScale(int page) const override;
  void ApplyFixedY() override;

 private:
  TMain& main_;
};

// The live values: a stored value reaches the next echo or trace step.
class TLiveProbeParameters final : public IProbeParameters {
 public:
  explicit TLiveProbeParameters(TProgramSettings& settings) : settings_(settings) {}
  int Value(TProbeParameter p) const override;
  void SetValue(TProbeParameter p, int value) override;

 private:
  TProgramSettings& settings_;
};

class TWindowLogPages final : public ILogPages {
 public:
  explicit TWindowLogPages(TMain& main) : main_(main) {}
  bool LoggingEnabled() const override;
  void SetLoggingEnabled(bool on) override;
  bool PageLogEnabled(int page) const override;
  void SetPageLogEnabled(int page, bool on) override;
  QString PageLogFile(int page) const override;
  void SetPageLogFile(int page, const QString& path) override;
  TLog* Writer(int page) override;

 private:
  TMain& main_;
};

}  // namespace tv
