// Meaning vectors without a trained model: hashed, weighted character
// n-grams, one sparse vector per chunk of a file's text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

inline constexpr uint32_t kVecDims = 4096;
inline constexpr size_t kVecKeep = 56;
inline constexpr size_t kChunkChars = 900;
inline constexpr size_t kMaxChunks = 10;
inline constexpr double kMinScore = 0.06;

// Dimension to weight; at most kVecKeep entries, unit length.
using SparseVec = std::map<uint32_t, float>;

std::unordered_map<std::string, double> gramWeights(std::string_view text);
std::optional<SparseVec> vectorize(std::string_view text);
std::vector<SparseVec> fileVectors(std::string_view name, std::string_view content);

// The kept chunk indices for n chunks (all of them when n <= 10).
std::vector<size_t> keptChunks(size_t n);

std::string encodeVecs(const std::vector<SparseVec>& vecs);
std::vector<SparseVec> decodeVecs(std::string_view blob);

// 0.8 x best + 0.2 x second-best cosine of the query against a file's vectors.
// query is dense (kVecDims weights).
double scoreVecs(const std::vector<float>& query, std::string_view blob);

}  // namespace store
