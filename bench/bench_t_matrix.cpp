// Cost of the stack matrix per (sample x layer) against the work no evaluation
// can avoid: one square root per layer and one sine-cosine or exponential per
// inner layer. Prints figures; asserts nothing.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "multilayer.hpp"
#include "scattering_matrix.hpp"
#include "transfer_matrix.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<ondulo::Layer> make_stack(int count) {
    std::vector<ondulo::Layer> layers;
    for (int i = 0; i < count; ++i) {
        const double n = (i == 0 || i == count - 1) ? 1.45 : (i % 2 ? 3.4 : 1.6);
        layers.push_back({n, 0.05 + 0.01 * (i % 7)});
    }
    return layers;
}

volatile double sink;

// The unavoidable part: what one evaluation at one beta has to compute.
double floor_work(const std::vector<ondulo::Layer>& layers, double omega, double beta) {
    double total = 0.0;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const double k = layers[j].n * omega;
        const double radicand = k * k - beta * beta;
        const double kz = std::sqrt(std::fabs(radicand));
        if (j == 0 || j + 1 == layers.size()) {
            total += kz;
        } else if (radicand >= 0.0) {
            double s;
            double c;
            ::sincos(kz * layers[j].d, &s, &c);
            total += s + c;
        } else {
            total += std::exp(-kz * layers[j].d);
        }
    }
    return total;
}

template <class Evaluate>
double nanoseconds_per_layer_sample(const std::vector<ondulo::Layer>& layers, double omega,
                                    int samples, Evaluate&& evaluate) {
    const double lo = 1.45 * omega;
    const double step = (3.4 - 1.45) * omega / samples;
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        double total = 0.0;
        for (int j = 0; j < samples; ++j) total += evaluate(layers, omega, lo + step * j);
        const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
        sink = total;
        best = std::fmin(best, elapsed.count() / (static_cast<double>(samples) *
                                                   static_cast<double>(layers.size())));
    }
    return best;
}

}  // namespace

int main() {
    const double omega = 2.0 * M_PI / 1.55;
    const int samples = 200000;
    std::printf("%8s %12s %12s %12s %10s\n", "layers", "floor ns", "transfer ns", "scatter ns",
                "transfer/floor");
    for (int count : {3, 5, 10, 20, 50}) {
        const auto layers = make_stack(count);
        const double floor_ns = nanoseconds_per_layer_sample(layers, omega, samples, floor_work);
        const double transfer_ns = nanoseconds_per_layer_sample(
            layers, omega, samples, [](const auto& stack, double w, double beta) {
                const ondulo::Matrix2 t =
                    ondulo::calculate_t_matrix(stack, ondulo::Polarization::TE, w, beta);
                return t.m11.re;
            });
        const double scattering_ns = nanoseconds_per_layer_sample(
            layers, omega, samples, [](const auto& stack, double w, double beta) {
                const ondulo::SMatrix s =
                    ondulo::calculate_s_matrix(stack, ondulo::Polarization::TE, w, beta);
                return s.S21.re;
            });
        std::printf("%8d %12.2f %12.2f %12.2f %10.2f\n", count, floor_ns, transfer_ns, scattering_ns,
                    transfer_ns / floor_ns);
    }

    // A whole search and a whole field profile.
    ondulo::MultiLayer stack;
    stack.layers = make_stack(10);
    for (auto polarization : {ondulo::Polarization::TE, ondulo::Polarization::TM}) {
        const auto start = Clock::now();
        const auto result = ondulo::neff(stack, omega, polarization, 0);
        const std::chrono::duration<double, std::milli> search = Clock::now() - start;
        const auto field_start = Clock::now();
        const auto profile = ondulo::field(stack, omega, polarization, 0);
        const std::chrono::duration<double, std::milli> field = Clock::now() - field_start;
        std::printf("10 layers %s: search %.2f ms, field %.2f ms (%s)\n",
                    polarization == ondulo::Polarization::TE ? "TE" : "TM", search.count(),
                    field.count(), std::holds_alternative<double>(result) ? "mode found" : "no mode");
        (void)profile;
    }
    return 0;
}
