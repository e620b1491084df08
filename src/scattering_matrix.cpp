#include "scattering_matrix.hpp"

#include "complex.hpp"
#include "matrix_method.hpp"

namespace ondulo {

namespace {

// The pieces of the scattering-matrix method.
struct Scattering {
    using Section = SMatrix;

    // The Redheffer star product of section a (on the left) and b (on the right).
    static SMatrix join(SMatrix a, SMatrix b) {
        const Complex d = from_real(1.0) - a.S22 * b.S11;
        SMatrix c;
        c.S11 = a.S11 + a.S12 * b.S11 * a.S21 / d;
        c.S12 = a.S12 * b.S12 / d;
        c.S21 = b.S21 * a.S21 / d;
        c.S22 = b.S22 + b.S21 * a.S22 * b.S12 / d;
        return c;
    }

    // An inner layer passes e^{+i*kz*d} both ways and reflects nothing.
    static SMatrix propagation(Complex kz, double d) {
        const Complex phase = cexp((plus_i * kz) * from_real(d));
        return SMatrix{phase, complex_zero, complex_zero, phase};
    }

    template <bool tm>
    static SMatrix interface(double n_left, double n_right, Complex k_left, Complex k_right) {
        const WeightedWaveNumbers w = weighted<tm>(n_left, n_right, k_left, k_right);
        const Complex sum = w.left + w.right;
        return SMatrix{(w.right + w.right) / sum, (w.right - w.left) / sum,
                       (w.left - w.right) / sum, (w.left + w.left) / sum};
    }
};

}  // namespace

SMatrix ScatteringMatrix::matrix_interface(Polarization polarization, double n_left,
                                           double n_right, double omega, double beta) {
    return interface_from_indices<Scattering>(polarization, n_left, n_right, omega, beta);
}

SMatrix star_product(const SMatrix& a, const SMatrix& b) { return Scattering::join(a, b); }

SMatrix calculate_s_matrix(const std::vector<Layer>& layers, Polarization polarization,
                           double omega, double beta) {
    return join_stack<Scattering>(layers, polarization, omega, beta, "calculate_s_matrix");
}

}  // namespace ondulo
