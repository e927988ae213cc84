// What one-pass training reports: one record per training example, gathered
// in a list that netlearn writes as the training log.
#ifndef VORN_VORNTRAINSTATS_H
#define VORN_VORNTRAINSTATS_H

#include <iosfwd>
#include <memory>
#include <vector>

class TVornTrainStats {
public:
    long NumErrors = 0;
    double MaxAct = 0.0;
    double MinAct = 0.0;
    std::vector<double> OutputErrors;  // desired minus actual, per output
    long Nodes = 0;                    // rule nodes after the example
    std::vector<long> Added;           // positions of added nodes
    std::vector<long> Aggregated;      // positions merged, before the merge

    long NumAdded() const { return static_cast<long>(Added.size()); }
    long NumAggregated() const { return static_cast<long>(Aggregated.size()); }

    void AddNode(long position);
    void GetAdded(long& count, std::vector<long>& positions) const;
    void AggregateNodes(long count, const long* nodes);
    void GetAggregated(long& count, std::vector<long>& nodes) const;
    // The record's part of a log line, after "Pattern <index> ".
    void WriteStats(std::ostream& out) const;
};

class TVornMultiTrainStats {
public:
    TVornMultiTrainStats(long capacity, long growBy);

    long Count() const { return static_cast<long>(Items.size()); }
    long Capacity() const { return capacity; }

    void Append(std::unique_ptr<TVornTrainStats> record);
    void Resize();
    // Raises "invalid index" for an index outside the records.
    TVornTrainStats& Get(long index) const;
    // The training log: one line per record, each flushed when complete.
    void WriteStats(std::ostream& out) const;

private:
    long capacity;
    long growBy;
    std::vector<std::unique_ptr<TVornTrainStats>> Items;
};

#endif
