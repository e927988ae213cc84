// Membership functions: the degree to which a crisp value of one variable
// belongs to a linguistic term. Eight shapes over one abstract root.
//
//   TBasicMF
//     TBoundedMF: TTriangularMF, TRectangularMF, TSMF (TZMF)
//     TCentredMF: TGaussianMF, TSingletonMF, TLShoulderTriangularMF, TRShoulderTriangularMF
//
// Files and other users tell the shapes apart by the type text each stores
// ("Triangular", "LeftShoulderedTriangular", "RightShoulderedTriangular",
// "Rectangular", "Singleton", "Gaussian", "S", "Z"), compared without regard
// to case; the text is fixed by the shape's class, so a matching text names
// exactly one class. No parameter is checked: shapes whose parameters are out
// of order are evaluated by the same formulas.
#ifndef FUZZY_BASICMF_H
#define FUZZY_BASICMF_H

#include <memory>
#include <optional>
#include <string>

class TBasicMF {
public:
    virtual ~TBasicMF() = default;
    TBasicMF(const TBasicMF&) = delete;
    TBasicMF& operator=(const TBasicMF&) = delete;

    // The membership degree of x; changes nothing.
    virtual double Activate(double x) const = 0;
    // A new MF of the same class with copies of both texts and the same
    // parameters.
    virtual std::unique_ptr<TBasicMF> Clone() const = 0;

    // The shape's type text.
    const std::string& Type() const { return type_; }
    // The MF's label (its linguistic term); null when it has none.
    const std::string* Name() const { return name_ ? &*name_ : nullptr; }

    // The eight type texts.
    static constexpr const char* kTriangular = "Triangular";
    static constexpr const char* kLShoulderTriangular = "LeftShoulderedTriangular";
    static constexpr const char* kRShoulderTriangular = "RightShoulderedTriangular";
    static constexpr const char* kRectangular = "Rectangular";
    static constexpr const char* kSingleton = "Singleton";
    static constexpr const char* kGaussian = "Gaussian";
    static constexpr const char* kS = "S";
    static constexpr const char* kZ = "Z";

protected:
    TBasicMF(const char* type, std::optional<std::string> name) : type_(type), name_(std::move(name)) {}
    const std::optional<std::string>& Label() const { return name_; }

private:
    std::string type_;
    std::optional<std::string> name_;
};

class TBoundedMF : public TBasicMF {
public:
    double LeftBound() const { return leftBound_; }
    double RightBound() const { return rightBound_; }

protected:
    TBoundedMF(const char* type, std::optional<std::string> name, double left, double right)
        : TBasicMF(type, std::move(name)), leftBound_(left), rightBound_(right) {}

private:
    double leftBound_ = 0.0;
    double rightBound_ = 0.0;
};

class TCentredMF : public TBasicMF {
public:
    double Centre() const { return centre_; }

protected:
    TCentredMF(const char* type, std::optional<std::string> name, double centre)
        : TBasicMF(type, std::move(name)), centre_(centre) {}

private:
    double centre_ = 0.0;
};

// Every constructor takes the label (std::nullopt for none), then the
// parameters in the order the MF set file gives them.

// 0 outside [L, R], 1 at C, linear in between; 0 for NaN.
class TTriangularMF final : public TBoundedMF {
public:
    TTriangularMF(std::optional<std::string> name, double left, double centre, double right)
        : TBoundedMF(kTriangular, std::move(name), left, right), centre_(centre) {}
    double Centre() const { return centre_; }
    double Activate(double x) const override;
    std::unique_ptr<TBasicMF> Clone() const override;

private:
    double centre_;
};

// 1 up to and including C, falling linearly to 0 at R, 0 beyond.
class TLShoulderTriangularMF final : public TCentredMF {
public:
    TLShoulderTriangularMF(std::optional<std::string> name, double centre, double right)
        : TCentredMF(kLShoulderTriangular, std::move(name), centre), rightBound_(right) {}
    double RightBound() const { return rightBound_; }
    double Activate(double x) const override;
    std::unique_ptr<TBasicMF> Clone() const override;

private:
    double rightBound_;
};

// 0 below L, rising linearly to 1 at C, 1 from C on.
class TRShoulderTriangularMF final : public TCentredMF {
public:
    TRShoulderTriangularMF(std::optional<std::string> name, double left, double centre)
        : TCentredMF(kRShoulderTriangular, std::move(name), centre), leftBound_(left) {}
    double LeftBound() const { return leftBound_; }
    double Activate(double x) const override;
    std::unique_ptr<TBasicMF> Clone() const override;

private:
    double leftBound_;
};

// 1 on [L, R] (both bounds included), 0 elsewhere; 1 for NaN.
class TRectangularMF final : public TBoundedMF {
public:
    TRectangularMF(std::optional<std::string> name, double left, double right)
        : TBoundedMF(kRectangular, std::move(name), left, right) {}
    double Activate(double x) const override;
    std::unique_ptr<TBasicMF> Clone() const override;
};

// 1 only at C.
class TSingletonMF final : public TCentredMF {
public:
    TSingletonMF(std::optional<std::string> name, double centre) : TCentredMF(kSingleton, std::move(name), centre) {}
    double Activate(double x) const override;
    std::unique_ptr<TBasicMF> Clone() const override;
};

// exp(-(x - C)^2 / (2 W^2)).
class TGaussianMF final : public TCentredMF {
public:
    TGaussianMF(std::optional<std::string> name, double centre, double width)
        : TCentredMF(kGaussian, std::move(name), centre), width_(width) {}
    double Width() const { return width_; }
    double Activate(double x) const override;
    std::unique_ptr<TBasicMF> Clone() const override;

private:
    double width_;
};

// Zadeh's S-function: 0 up to L, 1 beyond R, C its crossover point.
class TSMF : public TBoundedMF {
public:
    TSMF(std::optional<std::string> name, double left, double centre, double right)
        : TSMF(kS, std::move(name), left, centre, right) {}
    double Centre() const { return centre_; }
    double Activate(double x) const override;
    std::unique_ptr<TBasicMF> Clone() const override;

protected:
    TSMF(const char* type, std::optional<std::string> name, double left, double centre, double right)
        : TBoundedMF(type, std::move(name), left, right), centre_(centre) {}

private:
    double centre_;
};

// 1 - S(x) with the same parameters.
class TZMF final : public TSMF {
public:
    TZMF(std::optional<std::string> name, double left, double centre, double right)
        : TSMF(kZ, std::move(name), left, centre, right) {}
    double Activate(double x) const override;
    std::unique_ptr<TBasicMF> Clone() const override;
};

#endif
