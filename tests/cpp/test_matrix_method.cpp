// What both matrix methods do alike with a whole stack: the optimised walk
// gives the bits of the literal product, a stack needs an interface, outer
// thicknesses never matter and a zero-thickness layer changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "errors.hpp"
#include "helpers.hpp"
#include "matrix_references.hpp"

namespace {

using ondulo::Layer;
using ondulo::Matrix2;
using ondulo::Polarization;
using ondulo::SMatrix;
using testing_support::both_polarizations;
using testing_support::name;
using testing_support::near;
using testing_support::same_bits;

// One matrix method as the tests see it: the whole stack, its literal
// reference, and one interface.
template <class Section>
using StackForm = Section (*)(const std::vector<Layer>&, Polarization, double, double);
template <class Section>
using InterfaceForm = Section (*)(Polarization, double, double, double, double);

template <class Section, StackForm<Section> Stack, StackForm<Section> Literal,
          InterfaceForm<Section> Interface>
struct Method {
    static constexpr StackForm<Section> stack = Stack;
    static constexpr StackForm<Section> literal = Literal;
    static constexpr InterfaceForm<Section> interface = Interface;
};

using TransferMethod = Method<Matrix2, ondulo::calculate_t_matrix, testing_support::literal_t_matrix,
                              ondulo::TransferMatrix::matrix_interface>;
using ScatteringMethod =
    Method<SMatrix, ondulo::calculate_s_matrix, testing_support::literal_s_matrix,
           ondulo::ScatteringMatrix::matrix_interface>;

struct MethodNames {
    template <class Method>
    static std::string GetName(int) {
        return std::is_same_v<Method, TransferMethod> ? "Transfer" : "Scattering";
    }
};

template <class Method>
class StackMatrix : public ::testing::Test {};

using Methods = ::testing::Types<TransferMethod, ScatteringMethod>;
TYPED_TEST_SUITE(StackMatrix, Methods, MethodNames);

TYPED_TEST(StackMatrix, OptimisedWalkMatchesTheLiteralProductBitForBit) {
    for (const auto& c : testing_support::bitwise_cases()) {
        SCOPED_TRACE(::testing::Message() << c.stack_name << ", omega " << c.omega << ", beta "
                                          << c.beta << ", " << name(c.polarization));
        EXPECT_TRUE(same_bits(TypeParam::stack(c.layers, c.polarization, c.omega, c.beta),
                              TypeParam::literal(c.layers, c.polarization, c.omega, c.beta)));
    }
}

TYPED_TEST(StackMatrix, FewerThanTwoLayersIsAnInternalFailure) {
    const std::vector<std::vector<Layer>> stacks{{}, {{1.5, 1.0}}};
    for (const auto& layers : stacks) {
        for (const Polarization p : both_polarizations) {
            EXPECT_THROW(TypeParam::stack(layers, p, 1.0, 1.2), ondulo::InternalFailure)
                << layers.size() << " layers, " << name(p);
        }
    }
}

TYPED_TEST(StackMatrix, TwoLayersGiveTheInterfaceAndOuterThicknessesNeverMatter) {
    const std::vector<Layer> thin{{1.5, 0.0}, {2.0, 0.6}, {1.0, 0.0}};
    const std::vector<Layer> thick{{1.5, 1e6}, {2.0, 0.6}, {1.0, -3.0}};
    for (const Polarization p : both_polarizations) {
        for (const double beta : {1.2, 1.8, 2.5}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            EXPECT_TRUE(same_bits(TypeParam::stack({{1.5, 3.0}, {2.0, 9.0}}, p, 1.0, beta),
                                  TypeParam::interface(p, 1.5, 2.0, 1.0, beta)));
            EXPECT_TRUE(same_bits(TypeParam::stack(thin, p, 1.0, beta),
                                  TypeParam::stack(thick, p, 1.0, beta)));
        }
    }
}

TYPED_TEST(StackMatrix, AZeroThicknessInnerLayerChangesNothing) {
    const std::vector<Layer> without{{1.45, 1.0}, {2.0, 0.5}, {1.6, 0.3}, {1.0, 1.0}};
    const std::vector<Layer> with{{1.45, 1.0}, {2.0, 0.5}, {3.1, 0.0}, {1.6, 0.3}, {1.0, 1.0}};
    for (const Polarization p : both_polarizations) {
        for (const double beta : {0.5, 1.5, 1.9, 2.5}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            EXPECT_TRUE(near(TypeParam::stack(with, p, 1.0, beta),
                             TypeParam::stack(without, p, 1.0, beta), 1e-12));
        }
    }
}

}  // namespace
