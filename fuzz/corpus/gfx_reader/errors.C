{ gRC->nosuch(); gCanvas3D->Draw(); gRC->skip("x"); int a = 1; }
