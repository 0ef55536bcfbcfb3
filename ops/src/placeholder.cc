namespace ops {}
