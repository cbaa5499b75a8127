# certificate viewer
